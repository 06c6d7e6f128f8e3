#pragma once
// The loop on poll(2), for the command's --watch: no event-loop library, one
// poll() that sleeps until the next timer falls due or a watched descriptor
// wakes it.
//
// Implements: Loop (loop/loop.h). Made by: Watch::run (report/watch.h).

#include "loop/loop.h"

#include <cstdint>
#include <map>
#include <memory>

class PollLoop : public Loop {
public:
    PollLoop();
    ~PollLoop() override;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    double now() const override;
    std::unique_ptr<Timer> once(double seconds, std::function<void()> fn) override;
    std::unique_ptr<Timer> repeat(double seconds, double tolerance,
                                  std::function<void()> fn) override;
    std::unique_ptr<FdWatch> watch(int fd, std::function<void()> readable) override;
    std::unique_ptr<FdWatch> priority(int fd, std::function<void()> fn) override;
    // Runs `gone` whenever `fd` reports an error or a hang-up, never for
    // input: the write end of a pipe whose reader has closed, a terminal that
    // hung up, a descriptor that is not open. Input waiting on a terminal
    // opened for reading and writing does not wake it.
    std::unique_ptr<FdWatch> hangup(int fd, std::function<void()> gone);

    // Runs timers and watches until quit(); returns at once when nothing is
    // left to wait for.
    void run();
    // Makes run() return once the callback that calls it has finished.
    void quit() { quit_ = true; }

private:
    class PollTimer;
    class PollWatch;
    struct TimerJob {
        double due = 0;
        double interval = 0; // > 0 for repeating timers
        std::function<void()> fn;
    };
    struct WatchJob {
        int fd = -1;
        short events = 0; // asked of poll(2) beside the errors it always reports
        std::function<void()> fn;
    };

    // Shared with the timer and watch handles, which may outlive the loop.
    struct State {
        std::map<std::uint64_t, TimerJob> timers;
        std::map<std::uint64_t, WatchJob> watches;
        std::uint64_t nextId = 1;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool quit_ = false;

    std::unique_ptr<FdWatch> add(WatchJob job);
    // Runs every timer due by now, each once per pass.
    void fireDue();
};
