#pragma once
// Panels as frameless, translucent, always-on-top Qt tool windows that never
// take focus. Click-through is toggled on the native window handle (toggling
// the widget's window flag would hide a visible window). On X11 the panel is
// also marked sticky, so it shows on every workspace. Opacity animates as
// window opacity, which a compositing window manager blends.

#include "overlay/window.h"

class X11Windows : public WindowSystem {
public:
    std::unique_ptr<Panel> panel(const geom::Rect& r) override;

    // The one instance the program uses; it holds no state.
    static X11Windows& shared();
};

namespace qtwin {
// Global screen coordinates (y up from the primary screen's bottom-left) to
// Qt's (y down from the primary screen's top-left) and back.
struct QtRect {
    int x, y, w, h;
};
QtRect toQt(const geom::Rect& r, int primaryX, int primaryY, int primaryH);
geom::Rect fromQt(const QtRect& r, int primaryX, int primaryY, int primaryH);
} // namespace qtwin
