#pragma once
// The screens the cards may go on, in global coordinates (origin at the
// primary screen's bottom-left, y up).
//
// Implemented by: QtScreens (overlay/qt_screens.h) over QGuiApplication's
// screens; FixedScreens for tests. Called by: Overlay, the dump report.

#include "overlay/geometry.h"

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
