#pragma once
// A pointer for tests: it is where the test puts it, and moving it runs the
// watcher at once.
//
// Implements: PointerSource (overlay/pointer.h).

#include "overlay/pointer.h"

#include <functional>
#include <utility>

class FakePointer : public PointerSource {
public:
    geom::Point at{500, 500};
    bool available = true;
    std::function<void()> moved;
    geom::Point pos() const override { return at; }
    bool watch(std::function<void()> fn) override {
        if (!available) return false;
        moved = std::move(fn);
        return true;
    }
    void move(geom::Point p) {
        at = p;
        if (moved) moved();
    }
};
