#pragma once
// The graphical session the program runs in: what it offers, and the path
// the cards take through it. Pure; the probe that looks at a running session
// is session/probe.

#include <string>

namespace Session {

// The environment variable is set and not empty.
bool has(const char* var);

// How the cards and the edge hover reach the screen in this session.
enum class Path {
    X11,         // a plain X11 session: today's Qt/xcb windows, XInput2 raw motion
    LayerShell,  // a Wayland compositor with zwlr_layer_shell_v1: layer surfaces
    Xwayland,    // a Wayland compositor without it but with Xwayland (GNOME):
                 // override-redirect X windows and edge strips on Xwayland
    None,        // neither: the cards as desktop notifications, the tray and its menu
    Unreachable, // no X display and no Wayland compositor answers (or none is set)
};

// What the session offers, as found at start-up.
struct Facts {
    bool x11 = false;        // $DISPLAY set and an X connection opens
    bool wayland = false;    // $WAYLAND_DISPLAY set and a connection opens
    bool layerShell = false; // the Wayland registry offers zwlr_layer_shell_v1
};

// The path for a session: pure, for tests.
Path choose(const Facts& f);
// Words naming the path, for --version and bug reports, in the user's language.
std::string describe(Path p);

} // namespace Session
