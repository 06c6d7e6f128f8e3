#pragma once
// A roundtrip that gives up: a compositor that accepts the connection but
// never answers must not hang the program at start-up.

struct wl_display;

namespace wayland {

// Waits until the compositor has handled every request sent so far and the
// events it sent back have been dispatched. False on an error or when no
// answer came within `ms` milliseconds.
bool roundtrip(wl_display* d, int ms = 3000);

} // namespace wayland
