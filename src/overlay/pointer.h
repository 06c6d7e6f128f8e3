#pragma once
// The global pointer: where it is, and a signal whenever it moves anywhere on
// the desktop (over other programs' windows too).
//
// Implemented by: XiPointer (desktop/x11/xi_pointer.h) on X11, StripPointer
// (desktop/x11/strip_pointer.h) on Xwayland, wayland::Strips
// (desktop/wayland/strips.h) on layer-shell compositors, FakePointer
// (overlay/fake) for tests.
// Called by: Delegate (the pointer monitor, the dwell and poll timers).

#include "screens/geometry.h"

#include <functional>
#include <vector>

class PointerSource {
public:
    virtual ~PointerSource() = default;
    // The current position in global coordinates (origin at the primary
    // screen's bottom-left, y up).
    virtual geom::Point pos() const = 0;
    // Calls `moved` on the main thread after every pointer movement, for the
    // rest of the run. False when the platform offers no such monitor.
    virtual bool watch(std::function<void()> moved) = 0;
    // The edge bands (global coordinates) beside the active ports, set anew
    // whenever the port list changes. Sources without a global pointer watch
    // only these bands: entering one is a movement to a point inside it.
    // Sources that see the pointer everywhere ignore them.
    virtual void arm(const std::vector<geom::Rect>& bands) { (void)bands; }
};
