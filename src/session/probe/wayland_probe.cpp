#include "session/probe/wayland_probe.h"

#include "session/probe/names.h"
#include "session/probe/roundtrip.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace wayland {

namespace {

void global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, names::layerShell) == 0)
        static_cast<Offer*>(data)->layerShell = true;
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener listener{global, globalRemove};

} // namespace

Offer probe(int ms) {
    Offer o;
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
