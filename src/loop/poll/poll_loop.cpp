/*
 * Runs timers and descriptor watches with poll(2). Both live in the shared State under ids from
 * one counter. Handles hold only a weak pointer to it, so dropping a handle erases its entry, and
 * a handle that outlives the loop does nothing. run() blocks until the earliest timer, calls the
 * callbacks of ready descriptors, then fires the due timers.
 */
#include "loop/poll/poll_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

class PollLoop::PollTimer : public Timer {
public:
    PollTimer(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    ~PollTimer() override { cancel(); }
    void cancel() override {
        if (auto s = state_.lock()) s->timers.erase(id_);
    }
    bool active() const override {
        auto s = state_.lock();
        return s && s->timers.count(id_) != 0;
    }

private:
    std::weak_ptr<State> state_;
    std::uint64_t id_;
};

class PollLoop::PollWatch : public FdWatch {
public:
    PollWatch(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    ~PollWatch() override {
        if (auto s = state_.lock()) s->watches.erase(id_);
    }

private:
    std::weak_ptr<State> state_;
    std::uint64_t id_;
};

PollLoop::PollLoop() = default;
PollLoop::~PollLoop() = default;

double PollLoop::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::unique_ptr<Timer> PollLoop::once(double seconds, std::function<void()> fn) {
    const std::uint64_t id = state_->nextId++;
    state_->timers[id] = TimerJob{now() + seconds, 0, std::move(fn)};
    return std::make_unique<PollTimer>(state_, id);
}

std::unique_ptr<Timer> PollLoop::repeat(double seconds, double, std::function<void()> fn) {
    const std::uint64_t id = state_->nextId++;
    state_->timers[id] = TimerJob{now() + seconds, seconds, std::move(fn)};
    return std::make_unique<PollTimer>(state_, id);
}

std::unique_ptr<FdWatch> PollLoop::watch(int fd, std::function<void()> readable) {
    return add(WatchJob{fd, POLLIN, std::move(readable)});
}

std::unique_ptr<FdWatch> PollLoop::priority(int fd, std::function<void()> fn) {
    return add(WatchJob{fd, POLLPRI, std::move(fn)});
}

// No events are requested, but poll(2) always reports errors and hang-ups, so `gone` runs only for
// those.
std::unique_ptr<FdWatch> PollLoop::hangup(int fd, std::function<void()> gone) {
    return add(WatchJob{fd, 0, std::move(gone)});
}

std::unique_ptr<FdWatch> PollLoop::add(WatchJob job) {
    const std::uint64_t id = state_->nextId++;
    state_->watches[id] = std::move(job);
    return std::make_unique<PollWatch>(state_, id);
}

void PollLoop::fireDue() {
    const double t = now();
    // Due timers are picked once at time t, so timers added by a callback wait for the next round.
    // Each id is looked up again because an earlier callback may have removed it.
    std::vector<std::uint64_t> due;
    for (const auto& [id, job] : state_->timers)
        if (job.due <= t) due.push_back(id);
    for (const std::uint64_t id : due) {
        if (quit_) return;
        // A callback may cancel, destroy or add timers, its own included.
        auto it = state_->timers.find(id);
        if (it == state_->timers.end()) continue;
        // Copied out first, because erasing the entry or cancelling the timer must not destroy the
        // running function.
        std::function<void()> fn = it->second.fn;
        // Example: interval 1, due at 10, with the loop stalled until 13.5, gives a next due of
        // max(11, 13.5) = 13.5.
        if (it->second.interval > 0) {
            // The next run keeps the rhythm, but never piles up after a stall.
            it->second.due = std::max(it->second.due + it->second.interval, t);
        } else {
            state_->timers.erase(it);
        }
        fn();
    }
}

void PollLoop::run() {
    quit_ = false;
    while (!quit_) {
        // With nothing left to wait for, run() returns instead of blocking forever.
        if (state_->timers.empty() && state_->watches.empty()) return;
        double next = std::numeric_limits<double>::infinity();
        for (const auto& [id, job] : state_->timers)
            next = std::min(next, job.due);
        int timeout = -1;
        if (std::isfinite(next)) {
            // The wait is rounded up so poll does not wake just before the due time. Example: a
            // timer 0.4 ms away gives 1 ms. With no timers the timeout stays -1 and poll waits
            // only for descriptors.
            const double ms = std::ceil((next - now()) * 1000);
            timeout = ms <= 0 ? 0 : ms > 1e9 ? 1000000000 : int(ms);
        }
        std::vector<pollfd> fds;
        std::vector<std::uint64_t> ids;
        for (const auto& [id, job] : state_->watches) {
            fds.push_back(pollfd{job.fd, job.events, 0});
            ids.push_back(id);
        }
        const int n = poll(fds.data(), fds.size(), timeout);
        // Any poll failure other than EINTR ends run(). On EINTR no descriptor is read and only
        // due timers fire.
        if (n < 0 && errno != EINTR) return;
        for (std::size_t i = 0; n > 0 && i < fds.size() && !quit_; ++i) {
            if (!fds[i].revents) continue;
            auto it = state_->watches.find(ids[i]);
            if (it == state_->watches.end()) continue; // ended by an earlier callback
            std::function<void()> fn = it->second.fn;
            fn();
        }
        if (!quit_) fireDue();
    }
}
