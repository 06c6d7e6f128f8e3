/*
 * Turns the compositor's output descriptions into the program's screen frames, and global
 * rectangles back into layer-surface anchors and margins. logical() prefers xdg-output geometry,
 * else derives it from mode, scale and transform; layout() measures everything from the first
 * sized output with y flipped up.
 */
#include "desktop/wayland/layout.h"

#include <algorithm>

namespace wayland {

Logical logical(const OutputInfo& o) {
    Logical l;
    l.x = o.lx.value_or(o.x);
    l.y = o.ly.value_or(o.y);
    if (o.lw && o.lh && *o.lw > 0 && *o.lh > 0) {
        l.w = *o.lw;
        l.h = *o.lh;
        return l;
    }
    // For example, a 2560x1440 mode at scale 2 with transform 1 gives 720x1280.
    const int s = std::max(1, o.scale);
    const bool turned = o.transform % 2 == 1; // 90, 270 and their flipped forms
    l.w = (turned ? o.modeH : o.modeW) / s;
    l.h = (turned ? o.modeW : o.modeH) / s;
    return l;
}

geom::Screens layout(const std::vector<OutputInfo>& outputs) {
    geom::Screens out;
    std::optional<Logical> primary;
    for (const OutputInfo& o : outputs) {
        const Logical l = logical(o);
        if (l.w <= 0 || l.h <= 0) continue;
        if (!primary) {
            primary = l;
            out.main = out.list.size();
        }
        // The first sized output's bottom becomes y 0, so an output stacked directly above it gets
        // y = primary->h.
        const double bottom = double(primary->y) + primary->h;
        out.list.push_back(
            geom::Screen{o.name,
                         geom::Rect{double(l.x - primary->x), bottom - (double(l.y) + l.h),
                                    double(l.w), double(l.h)},
                         geom::builtInName(o.name)});
    }
    return out;
}

} // namespace wayland

#include <cmath>

namespace wayland {

Place place(const geom::Rect& r, const geom::Rect& screen) {
    Place p;
    // The nearer side is chosen by which half of the screen the rectangle's centre falls in.
    p.right = r.x + r.w / 2 > screen.x + screen.w / 2;
    p.top = int(std::lround(screen.maxY() - r.maxY()));
    p.side = int(std::lround(p.right ? screen.maxX() - r.maxX() : r.x - screen.x));
    p.width = int(std::lround(r.w));
    p.height = int(std::lround(r.h));
    return p;
}

} // namespace wayland
