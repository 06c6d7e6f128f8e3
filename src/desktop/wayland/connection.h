#pragma once
// The program's own connection to the Wayland compositor, beside whatever
// Qt uses: the globals the layer surfaces need, the outputs, and the pointer,
// whose events go to the surface that has it. The socket is watched by a
// QSocketNotifier on the main thread.
//
// A lost connection or a protocol error is said once on stderr; from then
// on `alive()` is false and nothing is sent any more (panels and strips turn
// inert, the tray goes on).
//
// Made by: wayland::Backend. Used by: the layer panels, the strip pointer and
// the screens of this folder.

#include "desktop/wayland/layout.h"
#include "screens/geometry.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_output;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct wl_cursor_theme;

namespace wayland {

struct Output {
    std::uint32_t id = 0; // registry name
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    OutputInfo info;
};

// Whoever owns a surface and wants its pointer events (surface-local
// coordinates in logical pixels, y down).
class PointerTarget {
public:
    virtual ~PointerTarget() = default;
    virtual void enter(double x, double y) = 0;
    virtual void motion(double x, double y) = 0;
    virtual void leave() = 0;
    virtual void button(std::uint32_t button, bool pressed) { (void)button, (void)pressed; }
};

class Connection : public QObject {
public:
    // Connects to $WAYLAND_DISPLAY and waits for the globals and the outputs'
    // descriptions. None when no compositor answers or it lacks layer-shell.
    static std::unique_ptr<Connection> open();
    ~Connection() override;

    bool alive() const { return display_ && !dead_; }
    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    // Both or neither: a surface drawn at a fractional scale needs the
    // compositor's preferred scale and a viewport to show the buffer at
    // its logical size.
    wp_fractional_scale_manager_v1* fractionalScale() const {
        return viewporter_ ? fractionalScale_ : nullptr;
    }
    wp_viewporter* viewporter() const { return fractionalScale_ ? viewporter_ : nullptr; }

    const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
    geom::Screens screens() const;
    // The output a screen of `screens()` stands for.
    const Output* output(const std::string& name) const;

    // Pointer events on `s` go to `t` until `unroute(s)`.
    void route(wl_surface* s, PointerTarget* t);
    void unroute(wl_surface* s);

    // The pointer, as the surfaces that have it report it: a global point,
    // or none while it is over nothing of ours.
    std::optional<geom::Point> pointer() const { return pointer_; }
    void setPointer(std::optional<geom::Point> p);
    // Runs after every batch of events that moved the pointer.
    void onPointer(std::function<void()> fn) { pointerMoved_ = std::move(fn); }

    // Sends what has been asked so far.
    void flush();

private:
    Connection() = default;
    void readable();
    void fail(const char* what);
    void afterBatch();

    static void global(void*, wl_registry*, std::uint32_t, const char*, std::uint32_t);
    static void globalRemove(void*, wl_registry*, std::uint32_t);
    void addOutput(std::uint32_t id, std::uint32_t version);
    void watchOutput(Output& o);
    void addSeat(std::uint32_t id, std::uint32_t version);
    // The pointer came onto one of our surfaces: it shows the theme's arrow
    // there (the image is otherwise up to the compositor).
    void showCursor(std::uint32_t serial);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* wlPointer_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    QSocketNotifier* notifier_ = nullptr;
    // On while requests wait for room in the socket.
    QSocketNotifier* writable_ = nullptr;
    bool dead_ = false;

    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    int cursorScale_ = 0;

    std::map<wl_surface*, PointerTarget*> routes_;
    wl_surface* focus_ = nullptr;
    std::optional<geom::Point> pointer_;
    bool pointerChanged_ = false;
    std::function<void()> pointerMoved_;

    friend struct Listeners;
};

} // namespace wayland
