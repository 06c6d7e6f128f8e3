#pragma once
// The screens on GNOME under Xwayland. Xwayland names every output XWAYLAND0,
// XWAYLAND1, ..., so no name tells which one is the notebook's own panel;
// mutter knows (its DisplayConfig interface: connector names, "is-builtin",
// the logical monitors' layout). This source takes the screens of another
// source and marks the one that lies where mutter's built-in monitor lies as
// built in, named by its connector; it reads the state again whenever mutter
// announces MonitorsChanged. Without the interface (another compositor, no
// session bus) the screens pass through unchanged.
//
// Implements: ScreenSource (screens/screens.h). Called by: the overlay, through
// the tray module's launch.

#include "screens/screens.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace mutter {

// What GetCurrentState says, as far as placing cards needs it.
struct Monitor {
    std::string connector;
    bool builtIn = false;
    int width = 0, height = 0; // the current mode, in pixels; 0 without one
};
struct Logical {
    int x = 0, y = 0; // layout coordinates, y down
    double scale = 1;
    unsigned transform = 0; // 0 normal, 1 90°, 2 180°, 3 270°, 4..7 flipped
    bool primary = false;
    std::vector<std::string> connectors;
};
struct State {
    std::vector<Monitor> monitors;
    std::vector<Logical> logical;
    bool physical = false; // layout in pixels rather than in scaled points
};

// The built-in monitor: the one mutter flags "is-builtin", else (a mutter
// that flags none, such as a headless one with virtual monitors) the one
// whose connector is named like a panel's (eDP, LVDS, DSI). Its rectangle in
// global coordinates (y up from the primary logical monitor's bottom-left
// corner, which is where the X server's primary screen lies), multiplied by
// `factor`: none without a built-in monitor or a primary one.
std::optional<geom::Screen> builtIn(const State& s, double factor = 1);

// How many X pixels one layout point is when Xwayland scales natively
// (mutter's "xwayland-native-scaling", the default from GNOME 50): the
// largest monitor scale rounded up, in the logical layout; 1 otherwise.
int xwaylandScale(const State& s);

// `screens` with the one at the built-in monitor's place marked built in and
// named after it, every other one not built in. Unchanged when no screen lies
// there (matched by its whole frame, else by its corner; in layout points
// first, then in natively scaled Xwayland pixels).
geom::Screens apply(geom::Screens screens, const State& s);

} // namespace mutter

class MutterScreens : public QObject, public ScreenSource {
    Q_OBJECT
public:
    // Reads the state from `bus` now (a short, blocking call) and after each
    // MonitorsChanged.
    MutterScreens(const ScreenSource& inner, QDBusConnection bus);

    geom::Screens screens() const override;
    // Whether mutter answered the last time it was asked.
    bool answered() const { return state_.has_value(); }

private Q_SLOTS:
    void read();

private:
    const ScreenSource& inner_;
    QDBusConnection bus_;
    std::optional<mutter::State> state_;
};
