#include "desktop/wayland/surface.h"

#include "desktop/wayland/connection.h"
#include "desktop/wayland/names.h"

#include "desktop/wayland/protocols.h"
#include <wayland-client.h>

#include <cmath>

namespace wayland {

namespace {

const zwlr_layer_surface_v1_listener listener{LayerSurface::configure, LayerSurface::closed};

} // namespace

LayerSurface::LayerSurface(Connection& c, const geom::Rect& r, PointerTarget* pointer,
                           std::function<void()> configured)
    : c_(c), onConfigure_(std::move(configured)) {
    if (!c_.alive()) return;
    const auto scr = geom::pick(c_.screens());
    const Output* out = scr ? c_.output(scr->name) : nullptr;
    if (scr) {
        output_ = scr->name;
        screen_ = scr->frame;
    }
    surface_ = wl_compositor_create_surface(c_.compositor());
    layer_ = zwlr_layer_shell_v1_get_layer_surface(
        c_.layerShell(), surface_, out ? out->output : nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
        names::layerNamespace);
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
    move(r);
    if (pointer) c_.route(surface_, pointer);
    wl_surface_commit(surface_); // the first commit, without a buffer, asks for a configure
    c_.flush();
}

LayerSurface::~LayerSurface() {
    destroy();
}

void LayerSurface::destroy() {
    if (surface_) c_.unroute(surface_);
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    layer_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
    c_.flush();
}

bool LayerSurface::ready() const {
    return layer_ && configured_ && c_.alive();
}

int LayerSurface::scale() const {
    const Output* o = c_.output(output_);
    return o ? std::max(1, o->info.scale) : 1;
}

void LayerSurface::move(const geom::Rect& r) {
    if (!layer_ || !c_.alive()) return;
    for (const geom::Screen& s : c_.screens().list) // the output may have changed its mode
        if (s.name == output_) screen_ = s.frame;
    const Place p = place(r, screen_);
    zwlr_layer_surface_v1_set_size(layer_, std::max(1, p.width), std::max(1, p.height));
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                 (p.right ? ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT
                                                          : ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT));
    zwlr_layer_surface_v1_set_margin(layer_, p.top, p.right ? p.side : 0, 0, p.right ? 0 : p.side);
}

void LayerSurface::input(std::optional<geom::Rect> part) {
    if (!surface_ || !c_.alive()) return;
    // An empty region lets everything through; a null one would take it all.
    wl_region* region = wl_compositor_create_region(c_.compositor());
    if (part)
        wl_region_add(region, int(std::floor(part->x)), int(std::floor(part->y)),
                      int(std::ceil(part->w)), int(std::ceil(part->h)));
    wl_surface_set_input_region(surface_, region);
    wl_region_destroy(region);
}

void LayerSurface::commit() {
    if (!surface_ || !c_.alive()) return;
    wl_surface_commit(surface_);
    c_.flush();
}

void LayerSurface::configure(void* data, zwlr_layer_surface_v1* l, unsigned serial, unsigned,
                             unsigned) {
    auto* s = static_cast<LayerSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(l, serial);
    s->configured_ = true;
    if (s->onConfigure_) s->onConfigure_();
}

void LayerSurface::closed(void* data, zwlr_layer_surface_v1*) {
    // The compositor took it away (its output went): it stays off.
    static_cast<LayerSurface*>(data)->destroy();
}

} // namespace wayland
