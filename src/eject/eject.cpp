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
    arb::Result result = arb::Result::Done;
    std::shared_ptr<arb::Session> session;
    std::function<void(arb::Result)> done;
};

int weight(arb::Result r) {
    switch (r) {
    case arb::Result::Done:
        return 0;
    case arb::Result::Failed:
        return 1;
    case arb::Result::Busy:
        return 2;
    case arb::Result::Unavailable:
        return 3;
    }
    return 1;
}

} // namespace

arb::Result worse(arb::Result a, arb::Result b) {
    return weight(a) >= weight(b) ? a : b;
}

void run(arb::Arbitration& a, const std::vector<std::string>& volumes,
         std::function<void(arb::Result)> done) {
    std::shared_ptr<arb::Session> session = a.session();
    // A refusal comes before any unmount, with the session already ended.
    auto refuse = [&](arb::Result why) {
        session.reset();
        done(why);
    };
    if (!session) return refuse(arb::Result::Unavailable);

    // Keyed by device name: several volumes of one disk give one entry.
    std::map<std::string, arb::Disk> disks;
    for (const auto& name : volumes) {
        auto d = session->disk(name);
        if (!d || d->bsd.empty() || d->internal) return refuse(arb::Result::Failed);
        disks.insert_or_assign(d->bsd, std::move(*d));
    }
    if (disks.empty()) return refuse(arb::Result::Failed);

    auto state = std::make_shared<State>();
    state->remaining = disks.size();
    state->session = session;
    state->done = std::move(done);

    for (const auto& [bsd, disk] : disks) {
        auto box = std::make_shared<Box>([state](arb::Result r) {
            assertMainThread();
            state->result = worse(state->result, r);
            if (--state->remaining > 0) return;
            // The session ends before the caller hears the outcome.
            auto finish = std::move(state->done);
            state->session.reset();
            finish(state->result);
        });
        // Captured by name: clang before 16 cannot capture a structured binding.
        session->unmount(disk, [state, disk = disk, box](arb::Result unmounted) {
            assertMainThread();
            if (unmounted != arb::Result::Done) return box->f(unmounted);
            state->session->eject(disk, [box](arb::Result ejected) { box->f(ejected); });
        });
    }
}

EjectFn fn(std::shared_ptr<arb::Arbitration> a) {
    return [a = std::move(a)](const std::vector<std::string>& volumes,
                              std::function<void(arb::Result)> done) {
        run(*a, volumes, std::move(done));
    };
}

} // namespace Eject
