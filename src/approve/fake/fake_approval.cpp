/*
 * Queues each request's completion with its result fixed when asked: Unavailable when not there,
 * else answer. `deliverOne` runs the oldest completion, calling `approved` first when the result
 * is Done.
 */
#include "approve/fake/fake_approval.h"

namespace approve {

void FakeApproval::authorize(const std::string& uid, Mode mode, std::function<void(Result)> done) {
    log_.push_back((mode == Mode::Always ? "enroll " : "authorize ") + uid);
    const Result r = there ? answer : Result::Unavailable;
    queue_.push_back([this, uid, mode, r, done = std::move(done)] {
        if (r == Result::Done && approved) approved(uid, mode);
        done(r);
    });
}

bool FakeApproval::deliverOne() {
    if (queue_.empty()) return false;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    job();
    return true;
}

} // namespace approve
