#pragma once
// Whether the Wayland compositor of $WAYLAND_DISPLAY can be reached, and
// whether it offers layer surfaces. Opens a connection of its own, takes one
// registry roundtrip and closes it again.

namespace wayland {

struct Offer {
    bool connected = false;
    bool layerShell = false;
};

Offer probe();

} // namespace wayland
