#pragma once
// A Delegate on fakes, launched, with the fake clock at 0.

#include "fakes.h"
#include "model/lang.h"
#include "tray/delegate.h"

#include <gtest/gtest.h>

inline PortState disk(std::int64_t n, std::string uuid, double bps = 5e9) {
    return PortState(n, true, std::move(uuid), "left", {}, std::nullopt,
                     {Device{"Disk", bps, {"A"}, std::uint32_t(n) << 24}});
}
// Connected, but nothing known yet: no speed text.
inline PortState bare(std::int64_t n, std::string uuid) {
    return PortState(n, true, std::move(uuid));
}

struct App : ::testing::Test {
    FakeClock clock;
    FakeScan scan;
    RecordingCards cards{clock};
    FakePointer pointer;
    FakeChanges changes;
    FakeLogin loginItem;
    std::vector<std::string> alerts;
    std::unique_ptr<Delegate> d;

    void launch(std::vector<PortState> at = {}, std::vector<std::string> args = {}) {
        scan.ports = std::move(at);
        d = std::make_unique<Delegate>(
            [this] { return scan(); }, cards, clock, pointer, changes, loginItem,
            [this](const std::string& s) { alerts.push_back(s); }, std::move(args));
        d->applicationDidFinishLaunching();
    }
    // Moves the clock to the absolute time t.
    void at(double t) { clock.advance(t - clock.now()); }
    // The cards' calls since the last look; the renewals of a held card's
    // countdown only when asked for.
    std::vector<std::string> shows(bool renewals = false) {
        std::vector<std::string> out;
        for (const auto& c : cards.take()) {
            if (!renewals && c.what == "hideSoon" && c.seconds == Delegate::holdTime) continue;
            std::string s = c.what + " " + std::to_string(c.n);
            if (c.what == "show")
                s += std::string(c.settled ? " settled" : " fresh") + " " +
                     std::to_string(int(c.seconds)) + (c.interactive ? " interactive" : " passive");
            if (c.what == "hideSoon") s += " " + std::to_string(c.seconds).substr(0, 3);
            out.push_back(s);
        }
        return out;
    }
};

using Calls = std::vector<std::string>;
