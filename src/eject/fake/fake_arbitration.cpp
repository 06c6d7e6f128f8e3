/*
 * Stands in for a real disk service in tests: each session resolves a volume to its disk through
 * the test's maps, logs every unmount and eject it starts, and queues the disk's preset result
 * instead of reporting it at once, so the test decides when completions run. Sessions bump the
 * fake's open and live counters.
 */
#include "eject/fake/fake_arbitration.h"

namespace arb {

class FakeSession : public Session {
public:
    explicit FakeSession(FakeArbitration& a) : a_(a) {
        ++a_.live_;
        ++a_.opened_;
    }
    ~FakeSession() override { --a_.live_; }

    std::optional<Disk> disk(std::string_view volume) override {
        auto v = a_.volumes_.find(std::string(volume));
        if (v == a_.volumes_.end()) return std::nullopt;
        auto d = a_.disks_.find(v->second);
        if (d == a_.disks_.end()) return std::nullopt;
        return Disk{d->first, d->second.bsd, d->second.internal};
    }

    void unmount(const Disk& d, std::function<void(Result)> done) override {
        start("unmount", d, &FakeArbitration::FakeDisk::unmount, std::move(done));
    }
    void eject(const Disk& d, std::function<void(Result)> done) override {
        start("eject", d, &FakeArbitration::FakeDisk::eject, std::move(done));
    }

private:
    // `result` points at the FakeDisk's unmount or eject field; an id no longer known gives
    // Failed.
    void start(const char* what, const Disk& d, Result FakeArbitration::FakeDisk::*result,
               std::function<void(Result)> done) {
        a_.log_.push_back(std::string(what) + " " + d.bsd);
        auto it = a_.disks_.find(d.id);
        const Result r = it != a_.disks_.end() ? it->second.*result : Result::Failed;
        a_.queue_.push_back([done = std::move(done), r] { done(r); });
    }

    FakeArbitration& a_;
};

std::unique_ptr<Session> FakeArbitration::session() {
    if (unreachable_) return nullptr;
    return std::make_unique<FakeSession>(*this);
}

bool FakeArbitration::deliverOne() {
    if (queue_.empty()) return false;
    // Moved out before popping, because running it may queue more completions, such as an eject
    // after an unmount.
    auto f = std::move(queue_.front());
    queue_.pop_front();
    f();
    return true;
}

} // namespace arb
