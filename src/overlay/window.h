#pragma once
// The window-system side of the cards: borderless, translucent panels that
// float above other windows on every workspace, never take focus, can let
// clicks pass through, and fade and slide.
//
// Implemented by: X11Windows (desktop/x11) over Qt Widgets on X11 and
// Xwayland, wayland::Windows (desktop/wayland) as layer surfaces; FakeWindows
// (overlay/fake) for tests, animated by a FakeClock.
// Called by: Overlay.

#include "screens/geometry.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

enum class Easing {
    EaseOut, // fast start, gentle stop: cubic Bézier (0, 0) (0.58, 1)
    Default, // the animation system's default: cubic Bézier (0.25, 0.1) (0.25, 1)
};

struct Animation {
    double seconds = 0;
    Easing easing = Easing::Default;
    double alpha = 1;                // target opacity
    std::optional<geom::Rect> frame; // target frame; none leaves the frame where it is
};

// One panel. Destroying it takes it off the screen.
class Panel {
public:
    virtual ~Panel() = default;

    // Frame in global screen coordinates (points, origin bottom-left, y up).
    virtual void setFrame(const geom::Rect& r) = 0;
    virtual geom::Rect frame() const = 0;
    virtual void setAlpha(double a) = 0;
    virtual double alpha() const = 0;
    // While on, clicks and scrolling reach whatever lies beneath the panel.
    virtual void setClickThrough(bool on) = 0;
    virtual bool clickThrough() const = 0;
    // Replaces the content view; the previous one is destroyed.
    virtual void setContent(std::unique_ptr<QWidget> view) = 0;
    virtual QWidget* content() const = 0;
    // Shows the panel above other windows without activating the application.
    virtual void front() = 0;
    virtual void out() = 0;
    virtual bool onScreen() const = 0;
    // Animates alpha (and the frame, if given) from their current values. A new
    // animation replaces a running one, whose `done` then never runs; `done`
    // runs on the main thread when the animation has finished, and may destroy
    // the panel.
    virtual void animate(const Animation& a, std::function<void()> done = {}) = 0;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // A new empty panel at `r`: off screen, fully opaque, click-through.
    virtual std::unique_ptr<Panel> panel(const geom::Rect& r) = 0;
};
