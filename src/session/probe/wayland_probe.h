#pragma once
// Whether the Wayland compositor of $WAYLAND_DISPLAY can be reached, and
// whether it offers layer surfaces. Opens a connection of its own, takes one
// registry roundtrip and closes it again.

namespace wayland {

struct Offer {
    bool connected = false;
    bool layerShell = false;
};

// Gives up after `ms` milliseconds without an answer.
Offer probe(int ms = 3000);

} // namespace wayland
