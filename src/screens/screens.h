#pragma once
// The screens the cards may go on, in global coordinates (origin at the
// primary screen's bottom-left, y up).
//
// Implemented by: QtScreens (screens/qt) over QGuiApplication's screens,
// XcbScreens (screens/randr) over the X server's RandR monitors, the Wayland
// outputs (desktop/wayland); FixedScreens (here) for tests and for no screen.
// Called by: Overlay, the dump report.

#include "screens/geometry.h"

#include <utility>

class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual geom::Screens screens() const = 0;
};

class FixedScreens : public ScreenSource {
public:
    FixedScreens() = default;
    explicit FixedScreens(geom::Screens s) : s_(std::move(s)) {}
    void set(geom::Screens s) { s_ = std::move(s); }
    geom::Screens screens() const override { return s_; }

private:
    geom::Screens s_;
};
