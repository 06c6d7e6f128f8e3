#pragma once
// Where a port's card goes: pure arithmetic over a list of screens, in global
// screen coordinates with the origin at the primary screen's bottom-left
// corner and y growing upward (points).

#include "model/port.h"

#include <optional>
#include <string>
#include <vector>

namespace geom {

struct Point {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    double minX() const { return x; }
    double maxX() const { return x + w; }
    double minY() const { return y; }
    double maxY() const { return y + h; }
    double midY() const { return y + h / 2; }
    // Minimum edges inside, maximum edges outside.
    bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Screen {
    std::string name;
    Rect frame;
    bool builtIn = false;
};

// The screens in window-system order, and which one is the main (primary) one.
struct Screens {
    std::vector<Screen> list;
    std::optional<std::size_t> main;
};

// A screen is built in when its name begins, ignoring case, with eDP, LVDS or DSI.
bool builtInName(const std::string& name);

// The first built-in screen, else the main screen, else none.
std::optional<Screen> pick(const Screens& s);

inline constexpr double panelWidth = 420;
inline constexpr double panelHeight = 100;

// True unless the location begins with "right".
bool left(const PortState& p);
// The 420 x 100 panel rectangle of a port on a screen frame.
Rect frame(const PortState& p, const Rect& screen);
// The 6 x 70 edge marker beside the port's panel.
Rect edge(const PortState& p, const Rect& screen);
// The 1-point band at the screen edge inside the port's edge marker: where a
// pointer that only our own windows see is watched for.
Rect strip(const PortState& p, const Rect& screen);
// The rectangle a shown card of content width `w` covers (w capped at 420).
Rect card(const PortState& p, const Rect& screen, double w);

} // namespace geom
