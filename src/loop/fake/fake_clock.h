#pragma once
// A clock for tests: time moves only when the test calls advance(), and timers
// due by then fire in order of their due time (then of scheduling).

#include "loop/clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class FakeClock : public Clock {
public:
    double now() const override { return now_; }
    std::unique_ptr<Timer> once(double seconds, std::function<void()> fn) override;
    std::unique_ptr<Timer> repeat(double seconds, double tolerance,
                                  std::function<void()> fn) override;

    // Moves time forward by `seconds`, firing every timer that falls due.
    void advance(double seconds);
    // Number of timers scheduled and not yet fired or cancelled.
    std::size_t pending() const { return queue_.size(); }

private:
    struct Job {
        std::function<void()> fn;
        double interval = 0; // > 0 for repeating timers
    };
    class FakeTimer;
    using Key = std::pair<double, std::uint64_t>;

    std::uint64_t schedule(double due, std::uint64_t id, Job job);
    void cancel(std::uint64_t id);
    bool scheduled(std::uint64_t id) const { return keys_.count(id) != 0; }

    double now_ = 0;
    std::uint64_t seq_ = 0;
    std::uint64_t nextId_ = 1;
    std::map<Key, std::pair<std::uint64_t, Job>> queue_;
    std::map<std::uint64_t, Key> keys_;
    std::shared_ptr<FakeClock*> self_ = std::make_shared<FakeClock*>(this);
};
