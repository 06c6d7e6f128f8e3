// The layer panels against a small compositor of the test's own
// (libwayland-server, on a thread), which holds a layer surface to the rules
// of sway 1.10: it is configured only after a commit without a buffer, a
// buffer before the first configure is a protocol error, and a surface that
// was unmapped (a null buffer) must start over with such a commit. It offers
// each global at a version the test picks; libwayland-server itself refuses
// any request newer than the version bound, so a wrong request ends the
// client's connection.
#include "desktop/wayland/connection.h"
#include "desktop/wayland/windows.h"

#include "fractional-scale-v1-server-protocol.h"
#include "viewporter-server-protocol.h"
// The protocol names an argument `namespace`, a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#undef namespace
#include <wayland-server.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Versions {
    std::uint32_t compositor = 4;
    std::uint32_t layerShell = 4;
    bool fractional = false; // wp_fractional_scale_manager_v1 and wp_viewporter
};

// What the compositor saw, read by the test under the lock.
struct Seen {
    int maps = 0;       // layer surfaces that got a buffer after their configure
    int configures = 0; // configures sent
    std::string error;  // the protocol error sent, if any
    std::uint32_t layerShellBound = 0;
    int bufferW = 0, bufferH = 0; // the last buffer committed on a layer surface
    int bufferScale = 1;
    int viewportW = -1, viewportH = -1;
};

class Compositor {
public:
    // Every global is created before the event thread starts, so the thread never races this
    // setup. The socket name comes from wl_display_add_socket_auto, which places it under
    // XDG_RUNTIME_DIR; SetUp points that variable at a fresh temporary directory first.
    explicit Compositor(Versions v) : v_(v) {
        display_ = wl_display_create();
        wl_display_init_shm(display_);
        socket_ = wl_display_add_socket_auto(display_);
        wl_global_create(display_, &wl_compositor_interface, int(v.compositor), this,
                         bindCompositor);
        // wl_output is always offered at version 4, whatever the test picks, so only the
        // compositor and layer-shell versions vary between runs.
        wl_global_create(display_, &wl_output_interface, 4, this, bindOutput);
        wl_global_create(display_, &zwlr_layer_shell_v1_interface, int(v.layerShell), this,
                         bindLayerShell);
        if (v.fractional) {
            wl_global_create(display_, &wp_fractional_scale_manager_v1_interface, 1, this,
                             bindFractional);
            wl_global_create(display_, &wp_viewporter_interface, 1, this, bindViewporter);
        }
        // Handlers run on this thread only, and the test thread sees their effects through seen(),
        // which takes the lock.
        thread_ = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display_);
            while (!stop_) {
                // The 20 ms timeout bounds how long stop_ can go unnoticed once the destructor
                // sets it.
                wl_event_loop_dispatch(loop, 20);
                // Events sent from handlers sit in each client's buffer until flushed, so a
                // configure or a frame done is not delivered without this.
                wl_display_flush_clients(display_);
            }
        });
    }
    ~Compositor() {
        // The thread must be joined before any clients or the display are destroyed, because the
        // loop keeps using display_ until it sees stop_.
        stop_ = true;
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }
    const char* socket() const { return socket_; }
    // Returns a copy taken under the lock, so the test can compare several fields from one
    // consistent moment.
    Seen seen() {
        std::lock_guard<std::mutex> l(m_);
        return seen_;
    }

private:
    // One surface and, once it has the role, its layer surface.
    struct Surface {
        // The owning compositor, taken from the wl_compositor resource's user data, which
        // bindCompositor sets to `this`.
        Compositor* c;
        wl_resource* self = nullptr;
        wl_resource* layer = nullptr;
        // The buffer from the latest attach; it can be null when the client attached a null buffer
        // to unmap.
        wl_resource* pendingBuffer = nullptr;
        bool attached = false; // an attach since the last commit
        // pendingScale comes from set_buffer_scale and becomes scale on the next commit, even on a
        // surface without the layer role.
        int scale = 1, pendingScale = 1;
        // Set directly by wp_viewport.set_destination, not on commit. The value -1 means no
        // destination was ever set.
        int viewW = -1, viewH = -1;
        bool initialCommit = false; // the buffer-less commit that asks for a configure
        // Serial of the latest configure. ack_configure sets acked only when the client echoes
        // exactly this value, so an ack of an older serial is ignored.
        std::uint32_t sentSerial = 0;
        bool acked = false;
        bool mapped = false;
        // The size requested through the layer surface's set_size, sent back unchanged in the
        // configure.
        int w = 0, h = 0;
    };

    // Only the first error is kept, since later ones usually follow from it.
    // wl_resource_post_error then ends the client's connection.
    void error(wl_resource* r, std::uint32_t code, const std::string& what) {
        {
            std::lock_guard<std::mutex> l(m_);
            if (seen_.error.empty()) seen_.error = what;
        }
        wl_resource_post_error(r, code, "%s", what.c_str());
    }

    // The layer-surface state machine. It goes buffer-less commit, then configure, then ack, then
    // buffer commit to map. Attaching a null buffer and committing unmaps and returns the surface
    // to the start.
    static void commit(Surface& s) {
        Compositor* c = s.c;
        s.scale = s.pendingScale;
        if (!s.layer) {
            s.attached = false;
            return;
        }
        // Checked before initialCommit, so a null-buffer commit never counts as the
        // configure-requesting commit. The next commit without an attach then gets a fresh
        // configure.
        if (s.attached && !s.pendingBuffer) {
            // Unmapped: the surface starts over, as on sway 1.10.
            s.mapped = s.initialCommit = s.acked = false;
            s.attached = false;
            return;
        }
        // The first commit after getting the role, or after an unmap, must carry no buffer. A
        // buffer here is the protocol error the header describes.
        if (!s.initialCommit) {
            if (s.attached)
                return c->error(s.layer, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_SURFACE_STATE,
                                "a buffer before the initial commit");
            s.initialCommit = true;
            s.sentSerial = wl_display_next_serial(c->display_);
            zwlr_layer_surface_v1_send_configure(s.layer, s.sentSerial, std::uint32_t(s.w),
                                                 std::uint32_t(s.h));
            std::lock_guard<std::mutex> l(c->m_);
            ++c->seen_.configures;
            return;
        }
        // A commit without an attach after mapping changes nothing but the scale.
        if (s.attached) {
            if (!s.acked)
                return c->error(s.layer, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_SURFACE_STATE,
                                "a buffer before the configure was acknowledged");
            // wl_shm_buffer_get returns null for a buffer that is not shared memory, and then the
            // recorded size keeps its old value.
            wl_shm_buffer* b = wl_shm_buffer_get(s.pendingBuffer);
            std::lock_guard<std::mutex> l(c->m_);
            if (b) {
                c->seen_.bufferW = wl_shm_buffer_get_width(b);
                c->seen_.bufferH = wl_shm_buffer_get_height(b);
            }
            c->seen_.bufferScale = s.scale;
            c->seen_.viewportW = s.viewW;
            c->seen_.viewportH = s.viewH;
            // maps counts transitions from unmapped to mapped, so repeated buffer commits on a
            // shown panel add nothing. Only an unmap followed by a new map adds one.
            if (!s.mapped) ++c->seen_.maps;
            s.mapped = true;
            // The buffer is released at once, so the client may reuse it on its next draw.
            wl_buffer_send_release(s.pendingBuffer);
        }
        s.attached = false;
    }

    // Valid only for wl_surface resources, whose user data is the Surface allocated in
    // create_surface.
    static Surface& surface(wl_resource* r) {
        return *static_cast<Surface*>(wl_resource_get_user_data(r));
    }

    static void bindCompositor(wl_client* client, void* data, std::uint32_t version,
                               std::uint32_t id) {
        // The lambdas fill wl_surface_interface positionally, in protocol order: destroy, attach,
        // damage, frame, set_opaque_region, set_input_region, commit, set_buffer_transform,
        // set_buffer_scale, damage_buffer, offset.
        static const struct wl_surface_interface surfaceImpl = {
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
            [](wl_client*, wl_resource* r, wl_resource* buffer, int32_t, int32_t) {
                Surface& s = surface(r);
                s.pendingBuffer = buffer;
                s.attached = true;
            },
            [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
            [](wl_client* cl, wl_resource* r, std::uint32_t cb) {
                // A frame callback is answered and destroyed right away, so a client that
                // throttles drawing on frame done never waits.
                wl_resource* f = wl_resource_create(cl, &wl_callback_interface, 1, cb);
                wl_callback_send_done(f, 0);
                wl_resource_destroy(f);
                (void)r;
            },
            [](wl_client*, wl_resource*, wl_resource*) {},
            [](wl_client*, wl_resource*, wl_resource*) {},
            [](wl_client*, wl_resource* r) { commit(surface(r)); },
            [](wl_client*, wl_resource*, int32_t) {},
            [](wl_client*, wl_resource* r, int32_t scale) { surface(r).pendingScale = scale; },
            [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
            [](wl_client*, wl_resource*, int32_t, int32_t) {},
        };
        static const struct wl_region_interface regionImpl = {
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
            [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
            [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
        };
        static const struct wl_compositor_interface impl = {
            [](wl_client* cl, wl_resource* r, std::uint32_t id) {
                // Each wl_surface owns a heap Surface, which the resource destructor below
                // deletes.
                auto* s = new Surface{static_cast<Compositor*>(wl_resource_get_user_data(r))};
                s->self =
                    wl_resource_create(cl, &wl_surface_interface, wl_resource_get_version(r), id);
                wl_resource_set_implementation(s->self, &surfaceImpl, s, [](wl_resource* x) {
                    Surface* gone = &surface(x);
                    // Clearing the layer resource's user data lets the layer destructor see that
                    // its Surface is already gone.
                    if (gone->layer) wl_resource_set_user_data(gone->layer, nullptr);
                    delete gone;
                });
            },
            [](wl_client* cl, wl_resource* r, std::uint32_t id) {
                wl_resource* g =
                    wl_resource_create(cl, &wl_region_interface, wl_resource_get_version(r), id);
                wl_resource_set_implementation(g, &regionImpl, nullptr, nullptr);
            },
        };
        wl_resource* r = wl_resource_create(client, &wl_compositor_interface, int(version), id);
        wl_resource_set_implementation(r, &impl, data, nullptr);
    }

    // Describes one 1512 x 982 output at 60 Hz (the refresh rate is in mHz). Scale, name and done
    // are sent only when the bound version defines them.
    static void bindOutput(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        static const struct wl_output_interface impl = {
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); }};
        wl_resource* r = wl_resource_create(client, &wl_output_interface, int(version), id);
        wl_resource_set_implementation(r, &impl, nullptr, nullptr);
        wl_output_send_geometry(r, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "", "",
                                WL_OUTPUT_TRANSFORM_NORMAL);
        wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 1512, 982, 60000);
        if (version >= WL_OUTPUT_SCALE_SINCE_VERSION) wl_output_send_scale(r, 1);
        if (version >= WL_OUTPUT_NAME_SINCE_VERSION) wl_output_send_name(r, "eDP-1");
        if (version >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(r);
    }

    static void bindLayerShell(wl_client* client, void* data, std::uint32_t version,
                               std::uint32_t id) {
        // Filled in protocol order: set_size, set_anchor, set_exclusive_zone, set_margin,
        // set_keyboard_interactivity, get_popup, ack_configure, destroy, set_layer.
        static const struct zwlr_layer_surface_v1_interface layerImpl = {
            [](wl_client*, wl_resource* r, std::uint32_t w, std::uint32_t h) {
                Surface& s = *static_cast<Surface*>(wl_resource_get_user_data(r));
                s.w = int(w);
                s.h = int(h);
            },
            [](wl_client*, wl_resource*, std::uint32_t) {},
            [](wl_client*, wl_resource*, int32_t) {},
            [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
            [](wl_client*, wl_resource*, std::uint32_t) {},
            [](wl_client*, wl_resource*, wl_resource*) {},
            [](wl_client*, wl_resource* r, std::uint32_t serial) {
                Surface& s = *static_cast<Surface*>(wl_resource_get_user_data(r));
                if (serial == s.sentSerial) s.acked = true;
            },
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
            [](wl_client*, wl_resource*, std::uint32_t) {},
        };
        static const struct zwlr_layer_shell_v1_interface impl = {
            [](wl_client* cl, wl_resource* r, std::uint32_t id, wl_resource* surf, wl_resource*,
               std::uint32_t, const char*) {
                Surface& s = surface(surf);
                // The layer surface takes the layer shell's bound version, so a version-1 shell
                // yields version-1 layer surfaces.
                s.layer = wl_resource_create(cl, &zwlr_layer_surface_v1_interface,
                                             wl_resource_get_version(r), id);
                wl_resource_set_implementation(s.layer, &layerImpl, &s, [](wl_resource* x) {
                    auto* s = static_cast<Surface*>(wl_resource_get_user_data(x));
                    if (!s) return; // its surface went first
                    s->layer = nullptr;
                    // Destroying the role object resets the map state, so a new layer surface on
                    // the same wl_surface must again start with a buffer-less commit.
                    s->mapped = s->initialCommit = s->acked = false;
                });
            },
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
        };
        auto* c = static_cast<Compositor*>(data);
        {
            std::lock_guard<std::mutex> l(c->m_);
            // Recorded at bind time, so the test can check which version the client actually asked
            // for.
            c->seen_.layerShellBound = version;
        }
        wl_resource* r =
            wl_resource_create(client, &zwlr_layer_shell_v1_interface, int(version), id);
        wl_resource_set_implementation(r, &impl, data, nullptr);
    }

    static void bindFractional(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        static const struct wp_fractional_scale_v1_interface scaleImpl = {
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); }};
        static const struct wp_fractional_scale_manager_v1_interface impl = {
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
            [](wl_client* cl, wl_resource*, std::uint32_t id, wl_resource*) {
                wl_resource* f = wl_resource_create(cl, &wp_fractional_scale_v1_interface, 1, id);
                wl_resource_set_implementation(f, &scaleImpl, nullptr, nullptr);
                // The preferred scale is counted in 120ths, so 180 / 120 = 1.5.
                wp_fractional_scale_v1_send_preferred_scale(f, 180); // 1.5
            },
        };
        wl_resource* r =
            wl_resource_create(client, &wp_fractional_scale_manager_v1_interface, int(version), id);
        wl_resource_set_implementation(r, &impl, nullptr, nullptr);
    }

    static void bindViewporter(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        static const struct wp_viewport_interface viewportImpl = {
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
            [](wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {},
            [](wl_client*, wl_resource* r, int32_t w, int32_t h) {
                Surface& s = *static_cast<Surface*>(wl_resource_get_user_data(r));
                s.viewW = w;
                s.viewH = h;
            },
        };
        static const struct wp_viewporter_interface impl = {
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
            [](wl_client* cl, wl_resource*, std::uint32_t id, wl_resource* surf) {
                wl_resource* v = wl_resource_create(cl, &wp_viewport_interface, 1, id);
                // The viewport's user data points straight at the wl_surface's Surface, so
                // set_destination writes viewW and viewH there.
                wl_resource_set_implementation(v, &viewportImpl, &surface(surf), nullptr);
            },
        };
        wl_resource* r = wl_resource_create(client, &wp_viewporter_interface, int(version), id);
        wl_resource_set_implementation(r, &impl, nullptr, nullptr);
    }

    Versions v_;
    wl_display* display_ = nullptr;
    const char* socket_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    Seen seen_;
};

// Polls done for up to 5 s, running Qt events in 10 ms slices so the client side can read and
// answer what the compositor thread sends. Returns false on timeout.
bool until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class LayerPanels : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = QDir::tempPath().toStdString() + "/plugscope-wl-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed. It
        // returns null on failure.
        ASSERT_TRUE(mkdtemp(runtime_.data()));
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        oldDisplay_ = qgetenv("WAYLAND_DISPLAY");
        qputenv("XDG_RUNTIME_DIR", runtime_.c_str());
    }
    void TearDown() override {
        // The client connection is closed before the compositor is destroyed, so the server never
        // tears down under a live client.
        connection_.reset();
        compositor_.reset();
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
        qputenv("WAYLAND_DISPLAY", oldDisplay_);
        std::system(("rm -rf '" + runtime_ + "'").c_str());
    }
    void start(Versions v) {
        compositor_ = std::make_unique<Compositor>(v);
        // WAYLAND_DISPLAY must name the new socket before the connection opens, because the client
        // finds the socket from it and XDG_RUNTIME_DIR.
        qputenv("WAYLAND_DISPLAY", compositor_->socket());
        connection_ = wayland::Connection::open();
    }
    // A panel with a card-sized widget in it, shown.
    std::unique_ptr<Panel> shown(wayland::Windows& w) {
        // 420 x 100 points, the size that the fractional test expects to see as 630 x 150 buffer
        // pixels at scale 1.5.
        auto p = w.panel(geom::Rect{0, 500, 420, 100});
        auto content = std::make_unique<QWidget>();
        content->setStyleSheet("background: #3a3a3a");
        p->setContent(std::move(content));
        p->front();
        return p;
    }

    std::string runtime_;
    QByteArray oldRuntime_, oldDisplay_;
    std::unique_ptr<Compositor> compositor_;
    std::unique_ptr<wayland::Connection> connection_;
};

// A card hidden and shown again twenty times appears every time, whatever
// version of the protocols the compositor offers (wl_compositor 1 has no
// buffer scale, 3 no damage in buffer pixels; layer-shell 1 to 4).
TEST_F(LayerPanels, ACardHiddenAndShownAgainAppearsEveryTimeAtEveryVersion) {
    // Versions with two values leave fractional false, so these runs offer no viewporter or
    // fractional scale.
    for (const Versions v : {Versions{4, 4}, Versions{4, 1}, Versions{1, 3}, Versions{3, 2}}) {
        SCOPED_TRACE("wl_compositor " + std::to_string(v.compositor) + ", layer-shell " +
                     std::to_string(v.layerShell));
        start(v);
        ASSERT_TRUE(connection_) << "no connection to the test compositor";
        EXPECT_EQ(compositor_->seen().layerShellBound, v.layerShell);
        wayland::Windows windows(*connection_);
        auto panel = shown(windows);
        // Before the i-th hide-and-show, i maps must have happened: one for the first show and one
        // for each earlier cycle. After all 20 cycles that makes 21.
        for (int i = 1; i <= 20; ++i) {
            ASSERT_TRUE(until([&] { return compositor_->seen().maps == i; }))
                << "showing " << i << " times made " << compositor_->seen().maps
                << " maps; error: " << compositor_->seen().error;
            panel->out();
            panel->front();
        }
        EXPECT_TRUE(until([&] { return compositor_->seen().maps == 21; }));
        EXPECT_EQ(compositor_->seen().error, "");
        EXPECT_TRUE(connection_->alive());
        // The panel goes before its connection, and the connection before the compositor, so the
        // next iteration starts from a clean socket.
        panel.reset();
        connection_.reset();
        compositor_.reset();
    }
}

TEST_F(LayerPanels, AreDrawnAtTheFractionalScaleTheCompositorPrefers) {
    start(Versions{4, 4, true});
    ASSERT_TRUE(connection_);
    wayland::Windows windows(*connection_);
    auto panel = shown(windows);
    ASSERT_TRUE(until([&] {
        const Seen s = compositor_->seen();
        // Waits for width 630, that is 420 points at 1.5, not just for the first map, since a
        // buffer drawn before the preferred scale arrived would have another size.
        return s.maps >= 1 && s.bufferW == 630;
    })) << "buffer "
        << compositor_->seen().bufferW << "x" << compositor_->seen().bufferH;
    const Seen s = compositor_->seen();
    EXPECT_EQ(s.bufferH, 150); // 100 points at 1.5
    // The fractional size is carried by the viewport destination, not by an integer buffer scale.
    EXPECT_EQ(s.bufferScale, 1);
    EXPECT_EQ(s.viewportW, 420); // shown at its size in points
    EXPECT_EQ(s.viewportH, 100);
    EXPECT_EQ(s.error, "");
}

TEST_F(LayerPanels, WithoutFractionalScalingTheOutputsIntegerScaleStands) {
    start(Versions{4, 4, false});
    ASSERT_TRUE(connection_);
    wayland::Windows windows(*connection_);
    auto panel = shown(windows);
    ASSERT_TRUE(until([&] { return compositor_->seen().maps >= 1; }));
    const Seen s = compositor_->seen();
    // The output's scale is 1, so one buffer pixel per point.
    EXPECT_EQ(s.bufferW, 420);
    EXPECT_EQ(s.bufferH, 100);
    // Without the viewporter global, set_destination was never called and the field keeps its -1.
    EXPECT_EQ(s.viewportW, -1);
    EXPECT_EQ(s.error, "");
}

} // namespace
