#pragma once
// An in-memory arbitration service for tests: volumes and disks set up by the
// test, a log of every unmount and eject started, and completions that wait
// in a queue until the test delivers them.

#include "eject/arbitration.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace arb {

class FakeArbitration : public Arbitration {
public:
    struct FakeDisk {
        std::string bsd;
        bool internal = false;
        Result unmount = Result::Done;
        Result eject = Result::Done;
    };

    // A disk under its handle `id`.
    void addDisk(std::string id, FakeDisk d) { disks_[std::move(id)] = std::move(d); }
    // A mounted volume on the disk `id`.
    void mount(std::string volume, std::string id) { volumes_[std::move(volume)] = std::move(id); }
    // No session can be opened.
    void fail() { unreachable_ = true; }

    // "unmount <bsd>" / "eject <bsd>" in the order started.
    const std::vector<std::string>& log() const { return log_; }
    std::size_t pending() const { return queue_.size(); }
    // Runs the oldest waiting completion; false when none waits.
    bool deliverOne();
    // Runs completions, including those they start, until none waits.
    void deliverAll() {
        while (deliverOne()) {
        }
    }

    int liveSessions() const { return live_; }
    int sessionsOpened() const { return opened_; }

    std::unique_ptr<Session> session() override;

private:
    friend class FakeSession;
    std::map<std::string, FakeDisk> disks_;
    std::map<std::string, std::string> volumes_;
    std::vector<std::string> log_;
    std::deque<std::function<void()>> queue_;
    bool unreachable_ = false;
    int live_ = 0;
    int opened_ = 0;
};

} // namespace arb
