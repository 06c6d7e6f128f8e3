/*
 * Keeps the test clock's timers in one queue ordered by due time, then by scheduling sequence.
 * keys_ maps each timer id to its queue key so cancel() can find it. Handles reach the clock only
 * through the weak self_ pointer, so a handle that outlives the clock does nothing and reports
 * inactive.
 */
#include "loop/fake/fake_clock.h"

class FakeClock::FakeTimer : public Timer {
public:
    FakeTimer(std::weak_ptr<FakeClock*> clock, std::uint64_t id)
        : clock_(std::move(clock)), id_(id) {}
    ~FakeTimer() override { cancel(); }
    void cancel() override {
        if (auto c = clock_.lock()) (*c)->cancel(id_);
    }
    bool active() const override {
        auto c = clock_.lock();
        return c && (*c)->scheduled(id_);
    }

private:
    std::weak_ptr<FakeClock*> clock_;
    std::uint64_t id_;
};

std::uint64_t FakeClock::schedule(double due, std::uint64_t id, Job job) {
    // A repeating timer keeps its id across reschedules.
    const Key key{due, seq_++};
    queue_.emplace(key, std::make_pair(id, std::move(job)));
    keys_[id] = key;
    return id;
}

void FakeClock::cancel(std::uint64_t id) {
    auto it = keys_.find(id);
    if (it == keys_.end()) return;
    queue_.erase(it->second);
    keys_.erase(it);
}

std::unique_ptr<Timer> FakeClock::once(double seconds, std::function<void()> fn) {
    const std::uint64_t id = schedule(now_ + seconds, nextId_++, Job{std::move(fn), 0});
    return std::make_unique<FakeTimer>(self_, id);
}

std::unique_ptr<Timer> FakeClock::repeat(double seconds, double, std::function<void()> fn) {
    const std::uint64_t id = schedule(now_ + seconds, nextId_++, Job{std::move(fn), seconds});
    return std::make_unique<FakeTimer>(self_, id);
}

// Each timer fires with now_ set to its own due time. Timers a callback adds also fire in this
// call if they fall due by end. Example: repeat(1) and then advance(3) fires at 1, 2 and 3.
void FakeClock::advance(double seconds) {
    const double end = now_ + seconds;
    while (!queue_.empty() && queue_.begin()->first.first <= end) {
        auto node = queue_.extract(queue_.begin());
        const std::uint64_t id = node.mapped().first;
        Job job = std::move(node.mapped().second);
        keys_.erase(id);
        now_ = node.key().first;
        // The next run is queued before the callback, so a callback that cancels its timer removes
        // that run. A repeat of zero seconds fires once.
        if (job.interval > 0) schedule(now_ + job.interval, id, Job{job.fn, job.interval});
        job.fn(); // may cancel or destroy its own timer, or schedule new ones
    }
    now_ = end;
}
