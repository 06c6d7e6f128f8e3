#pragma once
// An approval service for tests: what it answers is set by the test, every
// request is logged, and completions wait in a queue until the test
// delivers them.

#include "approve/approval.h"

#include <deque>
#include <string>
#include <vector>

namespace approve {

class FakeApproval : public Approval {
public:
    bool there = true;            // what available() says
    Result answer = Result::Done; // how every request ends
    // Runs when a request is answered Done, before its completion (the
    // test makes the device approved there).
    std::function<void(const std::string& uid, Mode)> approved;

    bool available() override { return there; }
    void authorize(const std::string& uid, Mode mode, std::function<void(Result)> done) override;

    // "authorize <uid>" / "enroll <uid>", in the order asked.
    const std::vector<std::string>& log() const { return log_; }
    std::size_t pending() const { return queue_.size(); }
    // Runs the oldest waiting completion; false when none waits.
    bool deliverOne();

private:
    std::vector<std::string> log_;
    std::deque<std::function<void()>> queue_;
};

} // namespace approve
