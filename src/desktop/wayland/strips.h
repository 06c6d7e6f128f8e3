#pragma once
// The pointer where no Wayland client sees it globally: a 1-pixel,
// transparent layer surface over each edge band the application arms (the
// active ports' strips at the screen edge), plus the interactive cards,
// which report the pointer while it is on them. Entering a strip is a
// movement to a point inside its band; leaving for anything not ours is a
// movement to a point far off every screen.
//
// Implements: PointerSource (overlay/pointer.h). Made by: wayland::open().

#include "overlay/pointer.h"

#include <map>
#include <memory>
#include <tuple>

namespace wayland {

class Connection;

// Far off every screen: where the pointer is while it is over nothing of ours.
inline constexpr geom::Point nowhere{-1e6, -1e6};

// The point a strip stands for: the middle of its band.
geom::Point middle(const geom::Rect& band);

class Strips : public PointerSource {
public:
    explicit Strips(Connection& c);
    ~Strips() override;
    geom::Point pos() const override;
    bool watch(std::function<void()> moved) override;
    void arm(const std::vector<geom::Rect>& bands) override;

private:
    class Strip;
    struct Less {
        bool operator()(const geom::Rect& a, const geom::Rect& b) const {
            return std::tie(a.x, a.y, a.w, a.h) < std::tie(b.x, b.y, b.w, b.h);
        }
    };
    Connection& c_;
    std::map<geom::Rect, std::unique_ptr<Strip>, Less> strips_;
};

} // namespace wayland
