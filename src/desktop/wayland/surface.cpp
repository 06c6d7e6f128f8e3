/*
 * Wraps one wlr layer surface. The constructor makes the wl_surface, the optional fractional-scale
 * and viewport objects and the layer surface, stages size, anchors and margins through move(),
 * routes pointer events, and commits without a buffer. configure acks and calls the owner's
 * callback, which draws with present(); present picks buffer scale, viewport and damage, then
 * commits. Each request is skipped once the connection is not alive, and closed() destroys the
 * protocol objects so gone() turns true.
 */
#include "desktop/wayland/surface.h"

#include "desktop/wayland/connection.h"
#include "desktop/wayland/names.h"

#include "desktop/wayland/protocols.h"
#include <wayland-client.h>

#include <cmath>

namespace wayland {

namespace {

const zwlr_layer_surface_v1_listener listener{LayerSurface::configure, LayerSurface::closed};
const wp_fractional_scale_v1_listener fractionalListener{LayerSurface::preferredScale};

} // namespace

LayerSurface::LayerSurface(Connection& c, const geom::Rect& r, PointerTarget* pointer,
                           std::function<void()> configured)
    : c_(c), onConfigure_(std::move(configured)) {
    if (!c_.alive()) return;
    // The picked screen fixes this surface's output for its lifetime. With no screen, a null
    // output is passed and screen_ keeps its default.
    const auto scr = geom::pick(c_.screens());
    const Output* out = scr ? c_.output(scr->name) : nullptr;
    if (scr) {
        output_ = scr->name;
        screen_ = scr->frame;
    }
    surface_ = wl_compositor_create_surface(c_.compositor());
    // fractionalScale() is non-null only when the viewporter is too, so both objects are made
    // together or not at all.
    if (c_.fractionalScale()) {
        fractional_ =
            wp_fractional_scale_manager_v1_get_fractional_scale(c_.fractionalScale(), surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &fractionalListener, this);
        viewport_ = wp_viewporter_get_viewport(c_.viewporter(), surface_);
    }
    layer_ = zwlr_layer_shell_v1_get_layer_surface(
        c_.layerShell(), surface_, out ? out->output : nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
        names::layerNamespace);
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    // Reserves no space and is not pushed aside by other surfaces' exclusive zones.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    // Keyboard interactivity none.
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
    move(r);
    // Routed before the surface is mapped, so no pointer event on it arrives unrouted.
    if (pointer) c_.route(surface_, pointer);
    wl_surface_commit(surface_); // the first commit, without a buffer, asks for a configure
    c_.flush();
}

LayerSurface::~LayerSurface() {
    destroy();
}

void LayerSurface::destroy() {
    // Unrouted first. The role and helper objects are destroyed before the wl_surface they are
    // attached to.
    if (surface_) c_.unroute(surface_);
    if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
    if (viewport_) wp_viewport_destroy(viewport_);
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    fractional_ = nullptr;
    viewport_ = nullptr;
    // Clearing preferred_ and configured_ makes scale() fall back and ready() false.
    preferred_ = 0;
    layer_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
    c_.flush();
}

bool LayerSurface::ready() const {
    return layer_ && configured_ && c_.alive();
}

double LayerSurface::scale() const {
    // For example, a preferred scale of 150 gives 1.25.
    if (viewport_ && preferred_ > 0) return preferred_ / 120.0;
    // A surface too old for set_buffer_scale can only show buffers at scale 1.
    if (!surface_ || wl_surface_get_version(surface_) < WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        return 1;
    const Output* o = c_.output(output_);
    return o ? std::max(1, o->info.scale) : 1;
}

void LayerSurface::present(wl_buffer* b, int bw, int bh, int w, int h) {
    if (!surface_ || !c_.alive()) return;
    const bool fractional = viewport_ && preferred_ > 0;
    if (wl_surface_get_version(surface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(surface_, fractional || w <= 0 || bw % w ? 1 : bw / w);
    // The viewport shows the whole buffer at the logical size; without a
    // preferred scale it is left unset and the buffer scale says it.
    if (viewport_) wp_viewport_set_destination(viewport_, fractional ? w : -1, fractional ? h : -1);
    wl_surface_attach(surface_, b, 0, 0);
    // damage_buffer takes buffer pixels; the older damage request takes surface coordinates, hence
    // w and h.
    if (wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(surface_, 0, 0, bw, bh);
    else
        wl_surface_damage(surface_, 0, 0, w, h);
    commit();
}

void LayerSurface::preferredScale(void* data, wp_fractional_scale_v1*, unsigned scale) {
    auto* s = static_cast<LayerSurface*>(data);
    // A repeated scale triggers no redraw.
    if (scale == s->preferred_) return;
    s->preferred_ = scale;
    // Drawn again at the new scale once there is something to draw.
    if (s->configured_ && s->onConfigure_) s->onConfigure_();
}

void LayerSurface::move(const geom::Rect& r) {
    if (!layer_ || !c_.alive()) return;
    // screen_ is refreshed by output name. If the output is missing, the last known frame is kept.
    for (const geom::Screen& s : c_.screens().list) // the output may have changed its mode
        if (s.name == output_) screen_ = s.frame;
    const Place p = place(r, screen_);
    zwlr_layer_surface_v1_set_size(layer_, std::max(1, p.width), std::max(1, p.height));
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                 (p.right ? ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT
                                                          : ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT));
    // Margins are top, right, bottom, left; only the anchored side gets p.side. For example, on a
    // screen at x 0, w 1920, with r at x 1700, w 200: the centre 1800 is past 960, so it anchors
    // right with side = 1920 - 1900 = 20.
    zwlr_layer_surface_v1_set_margin(layer_, p.top, p.right ? p.side : 0, 0, p.right ? 0 : p.side);
}

void LayerSurface::input(std::optional<geom::Rect> part) {
    if (!surface_ || !c_.alive()) return;
    // An empty region lets everything through; a null one would take it all.
    wl_region* region = wl_compositor_create_region(c_.compositor());
    // x and y are floored, and width and height rounded up.
    if (part)
        wl_region_add(region, int(std::floor(part->x)), int(std::floor(part->y)),
                      int(std::ceil(part->w)), int(std::ceil(part->h)));
    wl_surface_set_input_region(surface_, region);
    // The region's contents are taken when it is set, so it can go at once. It applies on the next
    // commit.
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
    // Acked before the callback runs, so a buffer committed there answers this configure.
    zwlr_layer_surface_v1_ack_configure(l, serial);
    s->configured_ = true;
    if (s->onConfigure_) s->onConfigure_();
}

void LayerSurface::closed(void* data, zwlr_layer_surface_v1*) {
    // The compositor took it away (its output went): it stays off.
    static_cast<LayerSurface*>(data)->destroy();
}

} // namespace wayland
