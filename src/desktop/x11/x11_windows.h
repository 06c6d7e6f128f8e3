#pragma once
// Panels as frameless, translucent, always-on-top Qt tool windows that never
// take focus. Click-through is toggled on the native window handle (toggling
// the widget's window flag would hide a visible window). On X11 the panel is
// also marked sticky, so it shows on every workspace. Opacity animates as
// window opacity, which a compositing window manager blends.
//
// Under Xwayland (GNOME) the compositor places managed X windows itself, so
// there the panels bypass the window manager (override-redirect): they keep
// their global position and stay above every managed window.

#include "overlay/window.h"

class X11Windows : public WindowSystem {
public:
    enum class Placement {
        Managed,          // a window manager's tool window, sticky on every workspace
        OverrideRedirect, // placed and stacked by us alone (Xwayland)
    };
    explicit X11Windows(Placement placement = Placement::Managed) : placement_(placement) {}

    std::unique_ptr<Panel> panel(const geom::Rect& r) override;

    // A managed instance; it holds no state.
    static X11Windows& shared();

private:
    Placement placement_;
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
