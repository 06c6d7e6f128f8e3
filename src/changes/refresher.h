#pragma once
// When to look at the hardware again: once, 0.1 s after the first of a burst
// of change notifications, and besides that every second while there is a
// reason to (the owner's `busy`: a young connection, a card on screen, a
// pointer at the edge) or no notifications at all, else once a minute as a
// safety net. Idle with notifications, nothing but that one timer is set.
// Shared by the tray application (Delegate) and `--watch`, whichever loop
// runs the clock.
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
    static constexpr double idleInterval = 60;
    static constexpr double tolerance = 0.3;

    // `busy` says whether the 1 s refresh is wanted now; unset, it always is.
    Refresher(Clock& clock, ChangeSource& changes, std::function<void()> refresh,
              std::function<bool()> busy = {});

    // Opens the change source and registers every class for appearance and
    // removal; a source that does not open is noted once on standard error
    // when it says why.
    void listen();
    // Asks for one refresh `soonDelay` from now, unless one is already on its way.
    void soon();
    // Starts the refresh that repeats.
    void start();
    // A reason for the 1 s refresh may have begun: the next refresh comes
    // within a second. Cheap; call it after anything that may show a card.
    void wake();
    // Seconds between the refreshes as now scheduled; 0 before start().
    double period() const { return period_; }

    bool pending = false;             // a soon() refresh is scheduled and has not started
    bool notify = false;              // the change source opened and has not failed
    std::vector<std::uint32_t> iters; // one per successful registration

private:
    // Sets the next refresh `period` from now, unless one at that period stands.
    void schedule(bool restart);

    Clock& clock_;
    ChangeSource& changes_;
    std::function<void()> refresh_;
    std::function<bool()> busy_;
    std::unique_ptr<Timer> soonTimer_;
    std::unique_ptr<Timer> repeatTimer_;
    double period_ = 0;
};
