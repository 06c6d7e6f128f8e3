#pragma once
// What the application asks of the on-screen cards, one per port number.
//
// Implemented by: Overlay (overlay/overlay.h), RecordingCards (overlay/fake).
// Called by: Delegate (refresh, hover, menu, demo switches).

#include "model/port.h"
#include "screens/geometry.h"

#include <cstdint>
#include <optional>

class Cards {
public:
    virtual ~Cards() = default;
    // Shows p's card (or replaces the content of the one shown) and restarts
    // its countdown to fade after `seconds`.
    virtual void show(const PortState& p, bool settled, double seconds = 4,
                      bool interactive = false) = 0;
    // Cancels the port's countdown and fades its card out.
    virtual void hide(std::int64_t n) = 0;
    // Replaces the port's countdown with one that hides the card after `seconds`.
    virtual void hideSoon(std::int64_t n, double seconds) = 0;
    virtual bool visible(std::int64_t n) const = 0;
    // The rectangle the port's shown card covers; none without screen or card.
    virtual std::optional<geom::Rect> card(const PortState& p) const = 0;
    // The port's edge marker on the current screen; none without a screen.
    virtual std::optional<geom::Rect> edge(const PortState& p) const = 0;
    // The 1-point band at the screen edge inside that marker; none without a screen.
    virtual std::optional<geom::Rect> strip(const PortState& p) const = 0;
};
