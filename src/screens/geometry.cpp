/*
 * Places each port's panel, edge marker, strip and card on a screen. frame sets the panel from the
 * port's location or number, and edge, strip and card are each derived from frame, so changing an
 * offset moves all four together.
 */
#include "screens/geometry.h"

#include "model/text.h"

#include <algorithm>

namespace geom {

bool builtInName(const std::string& name) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (text::startsCaseless(name, prefix)) return true;
    return false;
}

// A built-in screen wins over the main one; the main screen is used only when its index lies
// within list.
std::optional<Screen> pick(const Screens& s) {
    for (const auto& screen : s.list)
        if (screen.builtIn) return screen;
    if (s.main && *s.main < s.list.size()) return s.list[*s.main];
    return std::nullopt;
}

// Every location that does not begin with "right" counts as left, the empty one included.
bool left(const PortState& p) {
    return !p.location.starts_with("right");
}

Rect frame(const PortState& p, const Rect& screen) {
    const std::string& loc = p.location;
    double offset;
    // Ports with no known location stack 80 apart starting at 70: port 1 at 70, port 3 at 230.
    if (loc.ends_with("back"))
        offset = 150;
    else if (loc.ends_with("front"))
        offset = 70;
    else if (loc == "left" || loc == "right")
        offset = 110;
    else
        offset = double(p.number - 1) * 80 + 70;
    const double x = left(p) ? screen.minX() : screen.maxX() - panelWidth;
    return Rect{x, screen.minY() + offset, panelWidth, panelHeight};
}

Rect edge(const PortState& p, const Rect& screen) {
    const Rect f = frame(p, screen);
    const double x = left(p) ? f.minX() - 1 : f.maxX() - 5;
    return Rect{x, f.midY() - 35, 6, 70};
}

Rect strip(const PortState& p, const Rect& screen) {
    const Rect e = edge(p, screen);
    return Rect{left(p) ? screen.minX() : screen.maxX() - 1, e.y, 1, e.h};
}

Rect card(const PortState& p, const Rect& screen, double w) {
    const Rect f = frame(p, screen);
    // The card is capped at the panel's width, then drawn one unit wider, starting one unit past
    // the frame on the left side.
    w = std::min(w, panelWidth);
    const double x = left(p) ? f.minX() - 1 : f.maxX() - w;
    return Rect{x, f.midY() - 40, w + 1, 80};
}

} // namespace geom
