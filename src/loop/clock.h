#pragma once
// Time and one-shot / repeating timers for the main thread.
//
// Implemented by: QtLoop (loop/qt), PollLoop (loop/poll), FakeClock
// (loop/fake). Called by: Refresher (changes/), Overlay (countdowns) and
// Delegate (refresh, coalescing, hover).

#include <functional>
#include <memory>

class Timer {
public:
    virtual ~Timer() = default; // destroying a timer cancels it
    virtual void cancel() = 0;
    virtual bool active() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a clock that never jumps back.
    virtual double now() const = 0;
    // Runs `fn` once after `seconds`. A timer may be destroyed from inside its own callback.
    virtual std::unique_ptr<Timer> once(double seconds, std::function<void()> fn) = 0;
    // Runs `fn` every `seconds`, allowing the platform `tolerance` seconds of slack.
    virtual std::unique_ptr<Timer> repeat(double seconds, double tolerance,
                                          std::function<void()> fn) = 0;
};
