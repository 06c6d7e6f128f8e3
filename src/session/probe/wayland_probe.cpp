#include "session/probe/wayland_probe.h"

#include "session/probe/names.h"
#include "session/probe/roundtrip.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace wayland {

namespace {

void global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, names::layerShell) == 0)
        static_cast<Offer*>(data)->layerShell = true;
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener listener{global, globalRemove};

bool reachable() {
    // The socket is $WAYLAND_DISPLAY itself when absolute, else below
    // $XDG_RUNTIME_DIR; without that folder libwayland would only complain
    // on standard error. A socket handed over in $WAYLAND_SOCKET is tried.
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if (socket && *socket) return true;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) name = "wayland-0";
    if (name[0] == '/') return true;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && dir[0] == '/';
}

} // namespace

Offer probe(int ms) {
    Offer o;
    if (!reachable()) return o;
    wl_display* d = wl_display_connect(nullptr);
    if (!d) return o;
    wl_registry* r = wl_display_get_registry(d);
    wl_registry_add_listener(r, &listener, &o);
    o.connected = roundtrip(d, ms);
    if (!o.connected) o.layerShell = false;
    wl_registry_destroy(r);
    wl_display_disconnect(d);
    return o;
}

} // namespace wayland
