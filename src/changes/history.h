#pragma once
// Each port's recent connections, as seen by a program that keeps looking
// (the tray application and `--watch`): when each began and ended. A port
// whose connection began four or more times within a minute "keeps
// dropping" until one connection has held for a minute. One scan alone
// (`--dump`, `--json`) knows no history and never says so.
//
// Called by: Delegate (tray/delegate.h), Watcher (report/watch.h), after
// every scan, with the time from their clock.

#include "loop/clock.h"
#include "model/port.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

class History {
public:
    // Seconds.
    static constexpr double window = 60;
    static constexpr std::size_t drops = 4; // connections within the window
    static constexpr std::size_t cap = 64;  // connections kept per port at most

    explicit History(const Clock& clock) : clock_(clock) {}

    // Notes the ports of a new scan at the clock's time and sets each
    // port's `dropping`.
    void note(std::vector<PortState>& ports);

    struct Connection {
        double began = 0;
        std::optional<double> ended; // none while it lasts
    };
    // The port's connections within the window, oldest first.
    std::vector<Connection> connections(std::int64_t port) const;

private:
    struct Track {
        std::deque<Connection> seen;
        bool active = false;
        std::string uuid;
        bool dropping = false;
    };
    const Clock& clock_;
    std::map<std::int64_t, Track> tracks_;
};
