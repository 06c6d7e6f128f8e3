#include "session/session.h"

#include "session/wayland_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace Session {

bool has(const char* var) {
    const char* v = std::getenv(var);
    return v && *v;
}

bool displayReachable() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
}

Path choose(const Facts& f) {
    if (f.wayland && f.layerShell) return Path::LayerShell;
    if (f.wayland && f.x11) return Path::Xwayland;
    if (f.x11) return Path::X11;
    return Path::None;
}

const char* describe(Path p) {
    switch (p) {
    case Path::X11:
        return "X11";
    case Path::LayerShell:
        return "Wayland (layer-shell)";
    case Path::Xwayland:
        return "Wayland via Xwayland";
    case Path::None:
        return "none (no cards)";
    }
    return "none (no cards)";
}

Facts probe() {
    Facts f;
    f.x11 = has("DISPLAY") && displayReachable();
    if (has("WAYLAND_DISPLAY")) {
        const wayland::Offer o = wayland::probe();
        f.wayland = o.connected;
        f.layerShell = o.layerShell;
    }
    return f;
}

} // namespace Session
