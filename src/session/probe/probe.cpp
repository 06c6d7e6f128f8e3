/*
 * Gathers the session facts: X counts only when has() accepts DISPLAY and a connection opens, and
 * Wayland only when has() accepts WAYLAND_DISPLAY and the probe's roundtrip succeeds.
 */
#include "session/probe/probe.h"

#include "session/probe/wayland_probe.h"

#include <xcb/xcb.h>

namespace Session {

bool displayReachable() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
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
