#pragma once
// Cards for tests: every call recorded, each card gone when its countdown on
// the fake clock runs out.
//
// Implements: Cards (overlay/cards.h).

#include "loop/fake/fake_clock.h"
#include "overlay/cards.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Cards with fixed geometry: port n's edge marker is the 6 x 70 strip at
// x -3..3, y = 100 n .. 100 n + 70; its card covers x -1..236 around it.
class RecordingCards : public Cards {
public:
    explicit RecordingCards(FakeClock& clock) : clock_(clock) {}

    struct Call {
        std::string what; // "show", "hide", "hideSoon"
        std::int64_t n = 0;
        bool settled = false;
        double seconds = 0;
        bool interactive = false;
        std::string uuid;
    };
    std::vector<Call> calls;
    std::set<std::int64_t> shownNow;
    // The record each port's card was last shown with.
    std::map<std::int64_t, PortState> last;

    void show(const PortState& p, bool settled, double seconds, bool interactive) override {
        calls.push_back({"show", p.number, settled, seconds, interactive, p.uuid});
        shownNow.insert(p.number);
        last.insert_or_assign(p.number, p);
        countdown(p.number, seconds);
    }
    void hide(std::int64_t n) override {
        calls.push_back({"hide", n, false, 0, false, {}});
        timers_.erase(n);
        shownNow.erase(n);
    }
    void hideSoon(std::int64_t n, double seconds) override {
        calls.push_back({"hideSoon", n, false, seconds, false, {}});
        countdown(n, seconds);
    }
    bool visible(std::int64_t n) const override { return shownNow.count(n) != 0; }
    std::optional<geom::Rect> card(const PortState& p) const override {
        if (!visible(p.number)) return std::nullopt;
        return geom::Rect{-1, 100.0 * p.number - 5, 237, 80};
    }
    std::optional<geom::Rect> edge(const PortState& p) const override {
        return geom::Rect{-3, 100.0 * p.number, 6, 70};
    }
    std::optional<geom::Rect> strip(const PortState& p) const override {
        return geom::Rect{0, 100.0 * p.number, 1, 70};
    }

    std::vector<Call> take() { return std::exchange(calls, {}); }

private:
    void countdown(std::int64_t n, double seconds) {
        timers_[n] = clock_.once(seconds, [this, n] {
            shownNow.erase(n);
            timers_.erase(n);
        });
    }
    FakeClock& clock_;
    std::map<std::int64_t, std::unique_ptr<Timer>> timers_;
};
