#pragma once
// Time and one-shot / repeating timers for the main thread. The Qt backend
// runs them on the event loop; the fake lets tests move time by hand.
//
// Implemented by: QtClock (here), FakeClock (overlay/fake_clock.h).
// Called by: Overlay (countdowns) and Delegate (refresh, coalescing, hover).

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

// Timers on the Qt event loop of the calling (main) thread.
class QtClock : public Clock {
public:
    double now() const override;
    std::unique_ptr<Timer> once(double seconds, std::function<void()> fn) override;
    std::unique_ptr<Timer> repeat(double seconds, double tolerance,
                                  std::function<void()> fn) override;
};
