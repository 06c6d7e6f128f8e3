#include "eject/eject.h"

#include "loop/loop.h"

#include <map>
#include <utility>

namespace Eject {

namespace {

// Completions update shared state without a lock: they must all run on the
// main thread.
void assertMainThread() {
    mainThread("Eject completion");
}

// Shared by every disk of one call.
struct State {
    std::size_t remaining = 0;
    bool ok = true;
    std::shared_ptr<arb::Session> session;
    std::function<void(bool)> done;
};

} // namespace

void run(arb::Arbitration& a, const std::vector<std::string>& volumes,
         std::function<void(bool)> done) {
    std::shared_ptr<arb::Session> session = a.session();
    // A refusal comes before any unmount, with the session already ended.
    auto refuse = [&] {
        session.reset();
        done(false);
    };
    if (!session) return refuse();

    // Keyed by device name: several volumes of one disk give one entry.
    std::map<std::string, arb::Disk> disks;
    for (const auto& name : volumes) {
        auto d = session->disk(name);
        if (!d || d->bsd.empty() || d->internal) return refuse();
        disks.insert_or_assign(d->bsd, std::move(*d));
    }
    if (disks.empty()) return refuse();

    auto state = std::make_shared<State>();
    state->remaining = disks.size();
    state->session = session;
    state->done = std::move(done);

    for (const auto& [bsd, disk] : disks) {
        auto box = std::make_shared<Box>([state](bool success) {
            assertMainThread();
            state->ok = state->ok && success;
            if (--state->remaining > 0) return;
            // The session ends before the caller hears the outcome.
            auto finish = std::move(state->done);
            state->session.reset();
            finish(state->ok);
        });
        // Captured by name: clang before 16 cannot capture a structured binding.
        session->unmount(disk, [state, disk = disk, box](bool unmounted) {
            assertMainThread();
            if (!unmounted) return box->f(false);
            state->session->eject(disk, [box](bool ejected) { box->f(ejected); });
        });
    }
}

EjectFn fn(std::shared_ptr<arb::Arbitration> a) {
    return
        [a = std::move(a)](const std::vector<std::string>& volumes,
                           std::function<void(bool)> done) { run(*a, volumes, std::move(done)); };
}

} // namespace Eject
