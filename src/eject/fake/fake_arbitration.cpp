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

    void unmount(const Disk& d, std::function<void(bool)> done) override {
        start("unmount", d, &FakeArbitration::FakeDisk::unmountOk, std::move(done));
    }
    void eject(const Disk& d, std::function<void(bool)> done) override {
        start("eject", d, &FakeArbitration::FakeDisk::ejectOk, std::move(done));
    }

private:
    void start(const char* what, const Disk& d, bool FakeArbitration::FakeDisk::*result,
               std::function<void(bool)> done) {
        a_.log_.push_back(std::string(what) + " " + d.bsd);
        auto it = a_.disks_.find(d.id);
        bool ok = it != a_.disks_.end() && it->second.*result;
        a_.queue_.push_back([done = std::move(done), ok] { done(ok); });
    }

    FakeArbitration& a_;
};

std::unique_ptr<Session> FakeArbitration::session() {
    if (unreachable_) return nullptr;
    return std::make_unique<FakeSession>(*this);
}

bool FakeArbitration::deliverOne() {
    if (queue_.empty()) return false;
    auto f = std::move(queue_.front());
    queue_.pop_front();
    f();
    return true;
}

} // namespace arb
