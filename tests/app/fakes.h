#pragma once
// Fakes for the application's dependencies: a scan that returns what the test
// set, cards that record every call and fade on the fake clock, a pointer the
// test moves, change notifications the test fires, a login item in memory.

#include "app/changes.h"
#include "app/login.h"
#include "app/pointer.h"
#include "overlay/cards.h"
#include "overlay/fake_clock.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Returns a copy of ports on every call, so a test can change ports between scans and count them
// in calls.
struct FakeScan {
    std::vector<PortState> ports;
    int calls = 0;
    std::vector<PortState> operator()() {
        ++calls;
        return ports;
    }
};

// Cards with fixed geometry: port n's edge marker is the 6 x 70 strip at
// x -3..3, y = 100 n .. 100 n + 70; its card covers x -1..236 around it.
class RecordingCards : public Cards {
public:
    explicit RecordingCards(FakeClock& clock) : clock_(clock) {}

    // One record per call; fields a call does not use stay zero or empty, e.g. hide fills in only
    // n.
    struct Call {
        std::string what; // "show", "hide", "hideSoon"
        std::int64_t n = 0;
        bool settled = false;
        double seconds = 0;
        bool interactive = false;
        std::string uuid;
    };
    std::vector<Call> calls;
    // The ports visible right now: show adds, hide removes, and an expiring countdown removes.
    std::set<std::int64_t> shownNow;

    void show(const PortState& p, bool settled, double seconds, bool interactive) override {
        calls.push_back({"show", p.number, settled, seconds, interactive, p.uuid});
        shownNow.insert(p.number);
        countdown(p.number, seconds);
    }
    void hide(std::int64_t n) override {
        calls.push_back({"hide", n, false, 0, false, {}});
        // Dropping the port's countdown together with its visibility leaves no timer behind for a
        // port that is already hidden.
        timers_.erase(n);
        shownNow.erase(n);
    }
    // The port stays visible until this countdown runs out; its timer takes the port's slot in
    // timers_ from any earlier one.
    void hideSoon(std::int64_t n, double seconds) override {
        calls.push_back({"hideSoon", n, false, seconds, false, {}});
        countdown(n, seconds);
    }
    bool visible(std::int64_t n) const override { return shownNow.count(n) != 0; }
    std::optional<geom::Rect> card(const PortState& p) const override {
        if (!visible(p.number)) return std::nullopt;
        // For port 2 the card is x -1..236, y 195..275, enclosing that port's edge marker at y
        // 200..270.
        return geom::Rect{-1, 100.0 * p.number - 5, 237, 80};
    }
    std::optional<geom::Rect> edge(const PortState& p) const override {
        return geom::Rect{-3, 100.0 * p.number, 6, 70};
    }
    std::optional<geom::Rect> strip(const PortState& p) const override {
        return geom::Rect{0, 100.0 * p.number, 1, 70};
    }

    // Hands back the calls so far and empties the list, so each check sees only what happened
    // since the last take.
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

// watch fails when available is false and then keeps no callback, so move only updates the
// position.
class FakePointer : public PointerSource {
public:
    geom::Point at{500, 500};
    bool available = true;
    std::function<void()> moved;
    geom::Point pos() const override { return at; }
    bool watch(std::function<void()> fn) override {
        if (!available) return false;
        moved = std::move(fn);
        return true;
    }
    void move(geom::Point p) {
        at = p;
        if (moved) moved();
    }
};

class FakeChanges : public ChangeSource {
public:
    bool opens = true;
    std::string why;
    int failing = -1; // index of a registration that fails
    std::vector<std::pair<std::string, std::string>> registered;
    std::vector<std::function<void()>> callbacks;

    bool open() override { return opens; }
    std::string error() const override { return why; }
    // Every registration is recorded, even a failing one, and the i-th gets the id 100 + i, so the
    // third returns 102. The failing one keeps no callback, so after it callbacks and registered
    // no longer share indexes.
    std::optional<std::uint32_t> add(std::string_view cls, std::string_view type,
                                     std::function<void()> fn) override {
        const int i = int(registered.size());
        registered.emplace_back(cls, type);
        if (i == failing) return std::nullopt;
        callbacks.push_back(std::move(fn));
        return std::uint32_t(100 + i);
    }
    // The handler the code under test installs; the test calls it to stand for the source failing.
    std::function<void(const std::string&)> failure;
    void failed(std::function<void(const std::string&)> fn) override { failure = std::move(fn); }
};

// With failure set, enable and disable return it and leave on as it was.
class FakeLogin : public LoginItem {
public:
    bool on = false;
    std::optional<std::string> failure;
    bool enabled() const override { return on; }
    std::optional<std::string> enable() override {
        if (failure) return failure;
        on = true;
        return std::nullopt;
    }
    std::optional<std::string> disable() override {
        if (failure) return failure;
        on = false;
        return std::nullopt;
    }
};
