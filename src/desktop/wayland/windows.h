#pragma once
// Panels as wlr-layer-shell surfaces on the overlay layer of the built-in
// output, for compositors that offer the protocol (KWin, sway and other
// wlroots compositors). Qt never shows the content widget: it is drawn into
// an ARGB32 premultiplied image at the output's scale, with the panel's
// alpha applied, and copied into a shared-memory buffer. A click-through
// panel has an empty input region; an interactive one takes the pointer on
// its card, and button presses there reach the card's widgets as Qt mouse
// events. Fade and slide run on a Qt animation with the overlay's easing.
//
// Implements: WindowSystem (overlay/window.h). Made by: wayland::open().

#include "overlay/window.h"


namespace wayland {

class Connection;

class Windows : public WindowSystem {
public:
    explicit Windows(Connection& c) : c_(c) {}
    std::unique_ptr<Panel> panel(const geom::Rect& r) override;

private:
    Connection& c_;
};

// `src` (premultiplied ARGB) scaled by `alpha` into `dst`, both `bytes` long.
void fade(const unsigned char* src, unsigned char* dst, std::size_t bytes, double alpha);

} // namespace wayland
