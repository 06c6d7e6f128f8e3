/*
 * Keeps one transparent layer surface per armed edge band. A pointer entering or moving on any
 * strip is reported to the Connection as that band's middle point. arm() reconciles the strips
 * with each new list of bands, and pos() and watch() read and subscribe to the Connection's
 * pointer.
 */
#include "desktop/wayland/strips.h"

#include "desktop/wayland/buffer.h"
#include "desktop/wayland/connection.h"
#include "desktop/wayland/surface.h"

#include <wayland-client.h>

#include <cmath>
#include <cstring>
#include <set>

namespace wayland {

geom::Point middle(const geom::Rect& band) {
    return geom::Point{band.x + band.w / 2, band.y + band.h / 2};
}

// One band's surface: fully transparent, its whole area takes the pointer.
class Strips::Strip : private PointerTarget {
public:
    Strip(Connection& c, const geom::Rect& band)
        : c_(c), band_(band), surface_(c, band, target(), [this] { draw(); }) {}

    // Taken away by the compositor (its output went).
    bool gone() const { return surface_.gone(); }

private:
    PointerTarget* target() { return this; }
    void draw() {
        // Drawn once, on the first ready configure. Later configures change nothing.
        if (!surface_.ready() || drawn_) return;
        Buffer* b = buffers_.take(c_.shm(), std::max(1, int(std::lround(band_.w))),
                                  std::max(1, int(std::lround(band_.h))));
        if (!b) return;
        // Every byte is zeroed, including stride padding.
        std::memset(b->data(), 0, std::size_t(b->stride()) * b->height());
        // Marked busy so take() does not hand it out again while the compositor has it.
        b->busy = true;
        drawn_ = true;
        surface_.present(b->buffer(), b->width(), b->height(), b->width(), b->height());
    }
    // Any spot on the strip reports the same point.
    void enter(double, double) override { c_.setPointer(middle(band_)); }
    void motion(double, double) override { c_.setPointer(middle(band_)); }
    void leave() override {}

    Connection& c_;
    geom::Rect band_;
    Buffers buffers_;
    LayerSurface surface_;
    bool drawn_ = false;
};

Strips::Strips(Connection& c) : c_(c) {}
Strips::~Strips() = default;

geom::Point Strips::pos() const {
    return c_.pointer().value_or(nowhere);
}

bool Strips::watch(std::function<void()> moved) {
    c_.onPointer(std::move(moved));
    return true;
}

void Strips::arm(const std::vector<geom::Rect>& bands) {
    // Bands come anew after every scan; only those that changed are remade.
    std::set<geom::Rect, Less> want(bands.begin(), bands.end());
    // A strip is dropped when its band is no longer wanted or the compositor closed its surface. A
    // closed one whose band is still wanted is made anew below.
    for (auto it = strips_.begin(); it != strips_.end();)
        it = want.count(it->first) && !it->second->gone() ? std::next(it) : strips_.erase(it);
    // With the connection dead, stale strips are still removed, but none are created.
    if (!c_.alive()) return;
    for (const geom::Rect& b : want)
        if (!strips_.count(b)) strips_.emplace(b, std::make_unique<Strip>(c_, b));
}

} // namespace wayland
