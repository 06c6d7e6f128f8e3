#pragma once
// The pointer on Xwayland (GNOME). The X server sees the pointer only while it
// is over one of its own windows, and XInput2 raw motion stays silent over
// native Wayland windows. So beside each active port's edge a transparent
// override-redirect InputOutput window, one point wide, stands guard:
// entering or leaving it is a movement. (An InputOnly window would get no
// events: Xwayland makes no Wayland surface for it.) The position is the X
// server's while the pointer is over any X window (a strip, an interactive
// card), and far off every screen while it is elsewhere.
//
// Implements: PointerSource (overlay/pointer.h). Needs the xcb platform; elsewhere
// watch() reports false and no strips are made.

#include "overlay/pointer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace strips {

// A position no screen holds and no edge marker contains.
inline constexpr geom::Point away{-1e6, -1e6};

// What the X server says about the pointer.
struct Seen {
    bool overX = false;               // one of its windows has the pointer
    std::optional<std::size_t> strip; // the index of the strip window it is in
    geom::Point at;                   // its position, global coordinates
};

// The position to report: inside the strip's band while the pointer is in a
// strip (its window may be a pixel wider than the band after rounding), the
// X server's own over any other X window, `away` over anything else.
geom::Point pos(const Seen& seen, const std::vector<geom::Rect>& bands);

} // namespace strips

class StripWindow;

class StripPointer : public PointerSource {
public:
    StripPointer();
    ~StripPointer() override;

    geom::Point pos() const override;
    bool watch(std::function<void()> moved) override;
    void arm(const std::vector<geom::Rect>& bands) override;

private:
    void entered();

    std::function<void()> moved_;
    std::vector<geom::Rect> bands_;
    std::vector<std::unique_ptr<StripWindow>> windows_; // one per band, same order
};
