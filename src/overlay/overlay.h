#pragma once
// The cards at the screen edge: at most one panel per port, slid and faded
// in, kept for a while, faded out.
//
// Made by: the application controller, once. Uses a Clock for the countdowns,
// a ScreenSource for where cards go and a WindowSystem for the panels, all
// passed in by the caller (the program picks the window-system backend).

#include "eject/eject.h"
#include "loop/clock.h"
#include "overlay/card.h"
#include "overlay/cards.h"
#include "overlay/window.h"
#include "screens/screens.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class Overlay : public Cards {
public:
    struct Size {
        double width, height;
    };
    static constexpr Size size{geom::panelWidth, geom::panelHeight};
    // A new panel starts this far outside its place and slides in.
    static constexpr double startOffset = 24;
    static constexpr double fadeIn = 0.3;   // seconds, ease-out, with the slide
    static constexpr double fadeOut = 0.35; // seconds, default timing
    // Width assumed for a panel whose content is not a card.
    static constexpr double foreignWidth = 300;
    // A card that shows an ejection stays at least this long once asked to go,
    // and at least this long after the outcome arrives.
    static constexpr double resultTime = 3;

    Overlay(Clock& clock, const ScreenSource& screens, EjectFn eject, WindowSystem& windows);
    // What the "Allow" buttons of a card whose dock waits for approval do.
    void approveWith(ApproveFn fn) { approve_ = std::move(fn); }

    void show(const PortState& p, bool settled, double seconds = 4,
              bool interactive = false) override;
    void hide(std::int64_t n) override;
    void hideSoon(std::int64_t n, double seconds) override;
    bool visible(std::int64_t n) const override;
    std::optional<geom::Rect> card(const PortState& p) const override;
    std::optional<geom::Rect> edge(const PortState& p) const override;
    std::optional<geom::Rect> strip(const PortState& p) const override;

    // Geometry on the screen the cards use; none without a screen.
    static bool left(const PortState& p) { return geom::left(p); }
    static std::optional<geom::Screen> screen(const ScreenSource& s);
    static std::optional<geom::Rect> frame(const PortState& p, const ScreenSource& s);
    static std::optional<geom::Rect> edge(const PortState& p, const ScreenSource& s);

private:
    Clock& clock_;
    const ScreenSource& screens_;
    EjectFn eject_;
    ApproveFn approve_;
    WindowSystem& windows_;

    // The panel of every card shown or fading in; a fading-out panel is held
    // only by its fade.
    std::map<std::int64_t, std::shared_ptr<Panel>> panels;
    // The last countdown scheduled per port; may have fired already.
    std::map<std::int64_t, std::unique_ptr<Timer>> timers;
    // When that countdown falls due, on the clock.
    std::map<std::int64_t, double> due_;
};
