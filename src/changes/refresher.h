#pragma once
// When to look at the hardware again: once, 0.1 s after the first of a burst
// of change notifications, and once every second whatever happens. Shared by
// the tray application (Delegate) and `--watch`, whichever loop runs the
// clock.
//
// Called by: Delegate (tray/delegate.h), Watcher (report/watch.h).

#include "changes/changes.h"
#include "loop/clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Refresher {
public:
    // Timing, in seconds.
    static constexpr double soonDelay = 0.1;
    static constexpr double interval = 1;
    static constexpr double tolerance = 0.3;

    Refresher(Clock& clock, ChangeSource& changes, std::function<void()> refresh);

    // Opens the change source and registers every class for appearance and
    // removal; a source that does not open is noted once on standard error
    // when it says why.
    void listen();
    // Asks for one refresh `soonDelay` from now, unless one is already on its way.
    void soon();
    // Starts the repeating refresh.
    void start();

    bool pending = false;             // a soon() refresh is scheduled and has not started
    bool notify = false;              // the change source opened
    std::vector<std::uint32_t> iters; // one per successful registration

private:
    Clock& clock_;
    ChangeSource& changes_;
    std::function<void()> refresh_;
    std::unique_ptr<Timer> soonTimer_;
    std::unique_ptr<Timer> repeatTimer_;
};
