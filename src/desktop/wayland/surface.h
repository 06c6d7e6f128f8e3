#pragma once
// One layer surface on the overlay layer of the cards' output, anchored to
// the top and a side edge, taking no keyboard and reserving no space. Shared
// by the card panels and the edge strips.

#include "screens/geometry.h"

#include <functional>
#include <optional>
#include <string>

struct wl_buffer;
struct wl_surface;
struct zwlr_layer_surface_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;

namespace wayland {

class Connection;
class PointerTarget;

class LayerSurface {
public:
    // Maps a surface at `r` (global coordinates) on the output the cards use.
    // `configured` runs whenever the compositor has sized it: draw then.
    LayerSurface(Connection& c, const geom::Rect& r, PointerTarget* pointer,
                 std::function<void()> configured);
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    // Ready to take a buffer: configured, not closed, connection alive.
    bool ready() const;
    // Taken away by the compositor (its output went), or never made.
    bool gone() const { return !surface_; }
    wl_surface* surface() const { return surface_; }
    // How many buffer pixels one logical pixel gets: the compositor's
    // preferred scale where it says one (wp_fractional_scale_v1, with a
    // viewport to show the buffer at its logical size), else the output's
    // integer scale; 1 where the surface cannot take a buffer scale.
    double scale() const;

    // Attaches `b` (`bw` x `bh` pixels, drawn at `scale()` or at 1) to be
    // shown at `w` x `h` logical pixels, damages all of it, and commits.
    void present(wl_buffer* b, int bw, int bh, int w, int h);

    // Moves it (takes effect with the next commit).
    void move(const geom::Rect& r);
    // The part that takes the pointer, in surface coordinates: none for
    // nothing (click-through), else the rectangle.
    void input(std::optional<geom::Rect> part);
    void commit();

    // The layer surface's events.
    static void configure(void*, zwlr_layer_surface_v1*, unsigned, unsigned, unsigned);
    static void closed(void*, zwlr_layer_surface_v1*);
    static void preferredScale(void*, wp_fractional_scale_v1*, unsigned);

private:
    void destroy();

    Connection& c_;
    std::string output_;
    geom::Rect screen_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    unsigned preferred_ = 0; // in 120ths; 0 until the compositor says
    bool configured_ = false;
    std::function<void()> onConfigure_;
};

} // namespace wayland
