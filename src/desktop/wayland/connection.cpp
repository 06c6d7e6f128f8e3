/*
 * Holds the Wayland display connection, binds the globals it needs, and tracks the outputs and the
 * pointer for the surfaces placed over it. open connects, gathers the globals through the registry
 * listener in a first roundtrip and their descriptions in a second. It then puts the socket on Qt
 * notifiers, so readable reads and dispatches each batch on the main thread and flush sends what
 * is queued. The tables in Listeners write output geometry into each Output, and send pointer
 * events to the PointerTarget that route registered for the focused surface. fail ends all of this
 * for good.
 */
#include "desktop/wayland/connection.h"

#include "desktop/wayland/names.h"
#include "model/lang.h"
#include "session/probe/roundtrip.h"

#include "desktop/wayland/protocols.h"
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wayland {

namespace {

// Asks for the lower of the offered and the supported version, so neither side gets a request it
// lacks.
template <class T>
T* bind(wl_registry* r, std::uint32_t id, const wl_interface* i, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(r, id, i, std::min(offered, wanted)));
}

void noop() {}

} // namespace

// The C listeners; each finds its Connection (or Output) in the user data.
struct Listeners {
    static Connection* c(void* d) { return static_cast<Connection*>(d); }
    static Output* o(void* d) { return static_cast<Output*>(d); }

    static constexpr wl_registry_listener registry{Connection::global, Connection::globalRemove};

    static wl_output_listener makeOutput() {
        wl_output_listener l{};
        // Geometry gives the output's position in the global space and its transform; the physical
        // size, make and model are ignored.
        l.geometry = [](void* d, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                        const char*, const char*, int32_t transform) {
            o(d)->info.x = x;
            o(d)->info.y = y;
            o(d)->info.transform = transform;
        };
        l.mode = [](void* d, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
            // Only the current mode sets the size, and the other listed modes are skipped.
            if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
            o(d)->info.modeW = w;
            o(d)->info.modeH = h;
        };
        l.done = [](void*, wl_output*) { noop(); };
        l.scale = [](void* d, wl_output*, int32_t s) { o(d)->info.scale = s; };
        l.name = [](void* d, wl_output*, const char* n) { o(d)->info.name = n ? n : ""; };
        l.description = [](void*, wl_output*, const char*) { noop(); };
        return l;
    }
    static inline const wl_output_listener output = makeOutput();

    static zxdg_output_v1_listener makeXdgOutput() {
        zxdg_output_v1_listener l{};
        l.logical_position = [](void* d, zxdg_output_v1*, int32_t x, int32_t y) {
            o(d)->info.lx = x;
            o(d)->info.ly = y;
        };
        l.logical_size = [](void* d, zxdg_output_v1*, int32_t w, int32_t h) {
            o(d)->info.lw = w;
            o(d)->info.lh = h;
        };
        l.done = [](void*, zxdg_output_v1*) { noop(); };
        l.name = [](void* d, zxdg_output_v1*, const char* n) {
            // A name that wl_output already gave wins.
            if (o(d)->info.name.empty() && n) o(d)->info.name = n; // wl_output v4 says it too
        };
        l.description = [](void*, zxdg_output_v1*, const char*) { noop(); };
        return l;
    }
    static inline const zxdg_output_v1_listener xdgOutput = makeXdgOutput();

    static wl_pointer_listener makePointer() {
        wl_pointer_listener l{};
        l.enter = [](void* d, wl_pointer*, uint32_t serial, wl_surface* s, wl_fixed_t x,
                     wl_fixed_t y) {
            // focus_ is set for any surface, ours or not, so motion and buttons over other
            // surfaces find no route; the cursor is set only over routed surfaces.
            Connection* k = c(d);
            k->focus_ = s;
            if (k->routes_.count(s)) k->showCursor(serial);
            if (auto it = k->routes_.find(s); it != k->routes_.end())
                it->second->enter(wl_fixed_to_double(x), wl_fixed_to_double(y));
        };
        l.leave = [](void* d, wl_pointer*, uint32_t, wl_surface* s) {
            Connection* k = c(d);
            if (auto it = k->routes_.find(s); it != k->routes_.end()) it->second->leave();
            if (k->focus_ == s) k->focus_ = nullptr;
            // Any leave clears the pointer position, and afterBatch reports that if a position was
            // set.
            k->setPointer(std::nullopt);
        };
        l.motion = [](void* d, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
            Connection* k = c(d);
            if (auto it = k->routes_.find(k->focus_); it != k->routes_.end())
                it->second->motion(wl_fixed_to_double(x), wl_fixed_to_double(y));
        };
        l.button = [](void* d, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
            Connection* k = c(d);
            if (auto it = k->routes_.find(k->focus_); it != k->routes_.end())
                it->second->button(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
        };
        l.axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { noop(); };
        l.frame = [](void*, wl_pointer*) { noop(); };
        l.axis_source = [](void*, wl_pointer*, uint32_t) { noop(); };
        l.axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) { noop(); };
        l.axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) { noop(); };
        return l;
    }
    static inline const wl_pointer_listener pointer = makePointer();

    static wl_seat_listener makeSeat() {
        wl_seat_listener l{};
        // The pointer object follows the seat's capability: it is made when a pointer appears, and
        // destroyed with the focus and position cleared when the pointer goes.
        l.capabilities = [](void* d, wl_seat* seat, uint32_t caps) {
            Connection* k = c(d);
            const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
            if (has && !k->wlPointer_) {
                k->wlPointer_ = wl_seat_get_pointer(seat);
                wl_pointer_add_listener(k->wlPointer_, &pointer, k);
            } else if (!has && k->wlPointer_) {
                wl_pointer_destroy(k->wlPointer_);
                k->wlPointer_ = nullptr;
                k->focus_ = nullptr;
                k->setPointer(std::nullopt);
            }
        };
        l.name = [](void*, wl_seat*, const char*) { noop(); };
        return l;
    }
    static inline const wl_seat_listener seat = makeSeat();
};

void Connection::global(void* d, wl_registry* r, std::uint32_t id, const char* interface,
                        std::uint32_t version) {
    auto* k = static_cast<Connection*>(d);
    // Each single global is bound from its first announcement only, so a second seat or shm is
    // ignored, while every output is bound as it is announced.
    if (std::strcmp(interface, names::compositor) == 0 && !k->compositor_)
        k->compositor_ =
            bind<wl_compositor>(r, id, &wl_compositor_interface, version, names::compositorVersion);
    else if (std::strcmp(interface, names::shm) == 0 && !k->shm_)
        k->shm_ = bind<wl_shm>(r, id, &wl_shm_interface, version, names::shmVersion);
    else if (std::strcmp(interface, names::layerShell) == 0 && !k->layerShell_)
        k->layerShell_ = bind<zwlr_layer_shell_v1>(r, id, &zwlr_layer_shell_v1_interface, version,
                                                   names::layerShellVersion);
    else if (std::strcmp(interface, names::xdgOutputManager) == 0 && !k->xdgOutputs_)
        k->xdgOutputs_ = bind<zxdg_output_manager_v1>(r, id, &zxdg_output_manager_v1_interface,
                                                      version, names::xdgOutputVersion);
    else if (std::strcmp(interface, names::fractionalScale) == 0 && !k->fractionalScale_)
        k->fractionalScale_ =
            bind<wp_fractional_scale_manager_v1>(r, id, &wp_fractional_scale_manager_v1_interface,
                                                 version, names::fractionalScaleVersion);
    else if (std::strcmp(interface, names::viewporter) == 0 && !k->viewporter_)
        k->viewporter_ =
            bind<wp_viewporter>(r, id, &wp_viewporter_interface, version, names::viewporterVersion);
    else if (std::strcmp(interface, names::seat) == 0 && !k->seat_)
        k->addSeat(id, version);
    else if (std::strcmp(interface, names::output) == 0)
        k->addOutput(id, version);
}

// Only outputs are looked up, and the removal of any other global id is ignored. release tells the
// compositor as well where the version allows it; otherwise the proxy is only destroyed on this
// side.
void Connection::globalRemove(void* d, wl_registry*, std::uint32_t id) {
    auto* k = static_cast<Connection*>(d);
    auto& v = k->outputs_;
    for (auto it = v.begin(); it != v.end(); ++it)
        if ((*it)->id == id) {
            if ((*it)->xdg) zxdg_output_v1_destroy((*it)->xdg);
            if (wl_output_get_version((*it)->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release((*it)->output);
            else
                wl_output_destroy((*it)->output);
            v.erase(it);
            return;
        }
}

void Connection::addOutput(std::uint32_t id, std::uint32_t version) {
    // The Output lives behind a unique_ptr, so its address, handed to the listeners, stays put as
    // outputs_ grows.
    auto o = std::make_unique<Output>();
    o->id = id;
    o->output = bind<wl_output>(registry_, id, &wl_output_interface, version, names::outputVersion);
    wl_output_add_listener(o->output, &Listeners::output, o.get());
    watchOutput(*o);
    outputs_.push_back(std::move(o));
}

void Connection::watchOutput(Output& o) {
    // Without the manager, or with an xdg output already made, nothing happens, so calling this
    // again is harmless.
    if (!xdgOutputs_ || o.xdg) return;
    o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o.output);
    zxdg_output_v1_add_listener(o.xdg, &Listeners::xdgOutput, &o);
}

void Connection::addSeat(std::uint32_t id, std::uint32_t version) {
    seat_ = bind<wl_seat>(registry_, id, &wl_seat_interface, version, names::seatVersion);
    wl_seat_add_listener(seat_, &Listeners::seat, this);
}

void Connection::showCursor(std::uint32_t serial) {
    if (!wlPointer_) return;
    // The cursor is sized for the largest output scale, at least 1, and the theme is reloaded only
    // when that scale changes.
    int scale = 1;
    for (const auto& o : outputs_)
        scale = std::max(scale, o->info.scale);
    if (!cursorTheme_ || cursorScale_ != scale) {
        if (cursorTheme_) wl_cursor_theme_destroy(cursorTheme_);
        // A size that is unset or outside 1 to 256 gives the default. An empty theme variable
        // passes null, so the library picks its default theme. Example: size 24 at scale 2 loads
        // 48-pixel images.
        int size = qEnvironmentVariableIntValue(names::cursorSizeVar);
        if (size <= 0 || size > 256) size = names::cursorSize;
        const QByteArray theme = qgetenv(names::cursorThemeVar);
        cursorTheme_ =
            wl_cursor_theme_load(theme.isEmpty() ? nullptr : theme.constData(), size * scale, shm_);
        cursorScale_ = scale;
    }
    if (!cursorTheme_) return;
    wl_cursor* arrow = wl_cursor_theme_get_cursor(cursorTheme_, names::cursor);
    if (!arrow) arrow = wl_cursor_theme_get_cursor(cursorTheme_, names::cursorFallback);
    if (!arrow || arrow->image_count == 0) return;
    wl_cursor_image* img = arrow->images[0];
    wl_buffer* b = wl_cursor_image_get_buffer(img);
    if (!b) return;
    if (!cursorSurface_) cursorSurface_ = wl_compositor_create_surface(compositor_);
    // A buffer must be a whole multiple of its scale; an odd-sized image is
    // shown unscaled, and so is every image before wl_surface version 3.
    const bool scalable =
        wl_surface_get_version(cursorSurface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
    // Example: scale 2 with a 48 by 48 image keeps scale 2 and halves the hotspot into surface
    // coordinates, while a 47-pixel-wide image falls back to scale 1 and is shown at its full
    // pixel size.
    if (img->width % scale || img->height % scale || !scalable) scale = 1;
    if (scalable) wl_surface_set_buffer_scale(cursorSurface_, scale);
    wl_surface_attach(cursorSurface_, b, 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, int(img->width), int(img->height));
    wl_surface_commit(cursorSurface_);
    wl_pointer_set_cursor(wlPointer_, serial, cursorSurface_, int(img->hotspot_x) / scale,
                          int(img->hotspot_y) / scale);
}

std::unique_ptr<Connection> Connection::open() {
    wl_display* d = wl_display_connect(nullptr);
    if (!d) return nullptr;
    // From here on an early return frees whatever was bound through the destructor, since display_
    // is already set.
    std::unique_ptr<Connection> c(new Connection);
    c->display_ = d;
    c->registry_ = wl_display_get_registry(d);
    wl_registry_add_listener(c->registry_, &Listeners::registry, c.get());
    // Globals first; then the outputs, seat and xdg-outputs describe themselves.
    if (!roundtrip(d)) return nullptr;
    // Without a compositor, shared memory and layer-shell no surface can be shown, so no
    // connection is returned.
    if (!c->compositor_ || !c->shm_ || !c->layerShell_) return nullptr;
    for (auto& o : c->outputs_)
        c->watchOutput(*o); // outputs announced before the xdg-output manager
    if (!roundtrip(d)) return nullptr;

    // Both notifiers are children of the connection and go with it. The write notifier stays off
    // until a flush finds the socket full.
    c->notifier_ = new QSocketNotifier(wl_display_get_fd(d), QSocketNotifier::Read, c.get());
    QObject::connect(c->notifier_, &QSocketNotifier::activated, c.get(),
                     [k = c.get()] { k->readable(); });
    c->writable_ = new QSocketNotifier(wl_display_get_fd(d), QSocketNotifier::Write, c.get());
    c->writable_->setEnabled(false);
    QObject::connect(c->writable_, &QSocketNotifier::activated, c.get(),
                     [k = c.get()] { k->flush(); });
    // Sends the requests queued during setup.
    c->flush();
    return c;
}

Connection::~Connection() {
    // display_ is null only for a Connection that never connected.
    if (!display_) return;
    // The compositor drops everything with the socket; the proxies of the
    // globals are freed here so that a connection made again (a compositor
    // that restarts, the tests) loses no memory.
    for (const auto& o : outputs_) {
        // Objects made from a global go before that global, and the registry and the display go
        // last.
        if (o->xdg) zxdg_output_v1_destroy(o->xdg);
        wl_output_destroy(o->output);
    }
    outputs_.clear();
    if (cursorSurface_) wl_surface_destroy(cursorSurface_);
    if (cursorTheme_) wl_cursor_theme_destroy(cursorTheme_);
    if (wlPointer_) wl_pointer_destroy(wlPointer_);
    if (seat_) wl_seat_destroy(seat_);
    if (viewporter_) wp_viewporter_destroy(viewporter_);
    if (fractionalScale_) wp_fractional_scale_manager_v1_destroy(fractionalScale_);
    if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
    if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

geom::Screens Connection::screens() const {
    std::vector<OutputInfo> infos;
    // Every output's info is copied in announcement order for layout.
    for (const auto& o : outputs_)
        infos.push_back(o->info);
    return layout(infos);
}

const Output* Connection::output(const std::string& name) const {
    for (const auto& o : outputs_)
        if (o->info.name == name) return o.get();
    return nullptr;
}

void Connection::route(wl_surface* s, PointerTarget* t) {
    routes_[s] = t;
}

void Connection::unroute(wl_surface* s) {
    routes_.erase(s);
    if (focus_ == s) {
        // The surface goes away under the pointer: it is over nothing of ours now.
        focus_ = nullptr;
        setPointer(std::nullopt);
    }
}

void Connection::setPointer(std::optional<geom::Point> p) {
    // Only a real change is marked: setting the same position, or none twice, leaves
    // pointerChanged_ as it was, so afterBatch reports at most once per batch.
    const bool same =
        (!p && !pointer_) || (p && pointer_ && p->x == pointer_->x && p->y == pointer_->y);
    pointer_ = p;
    if (!same) pointerChanged_ = true;
}

void Connection::flush() {
    if (!alive()) return;
    // A flush writes until the socket buffer fills; EAGAIN means some requests are still queued.
    if (wl_display_flush(display_) >= 0) {
        if (writable_) writable_->setEnabled(false);
    } else if (errno == EAGAIN) {
        // The compositor is slow to read: send the rest once there is room.
        if (writable_) writable_->setEnabled(true);
    } else {
        fail("cannot send");
    }
}

void Connection::readable() {
    if (!alive()) return;
    // The socket has data: read it and dispatch it on this (main) thread.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return fail("protocol error");
    // read_events both reads and ends the read begun by prepare_read.
    if (wl_display_read_events(display_) < 0) return fail("connection lost");
    if (wl_display_dispatch_pending(display_) < 0) return fail("protocol error");
    // Handlers may queue requests, which are sent here, and the pointer change is reported only
    // once the whole batch is in.
    flush();
    afterBatch();
}

void Connection::afterBatch() {
    if (!pointerChanged_) return;
    pointerChanged_ = false;
    if (pointerMoved_) pointerMoved_();
}

void Connection::fail(const char* what) {
    // Runs once; later calls, from any path, return at once.
    if (dead_) return;
    dead_ = true;
    if (notifier_) notifier_->setEnabled(false);
    if (writable_) writable_->setEnabled(false);
    const int err = wl_display_get_error(display_);
    // When the display has no error recorded, the message uses a broken pipe.
    std::string why = std::strerror(err ? err : EPIPE);
    if (err == EPROTO) {
        const wl_interface* i = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &i, &id);
        why += " in " + std::string(i ? i->name : "?") + " #" + std::to_string(id) + ", code " +
               std::to_string(code);
    }
    std::fputs(("plugscope: " + i18n::tr("the Wayland connection to the compositor failed (") +
                what + ": " + why + i18n::tr("); cards are off from now on\n"))
                   .c_str(),
               stderr);
    // Routes and pointer state are dropped without a pointerMoved_ call, so no target hears from
    // this connection again.
    routes_.clear();
    focus_ = nullptr;
    pointer_.reset();
    pointerChanged_ = false;
}

} // namespace wayland
