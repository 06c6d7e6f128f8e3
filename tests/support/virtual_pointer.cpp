// Drives the pointer of a wlroots compositor for session tests, through
// zwlr_virtual_pointer_v1 (or KWin's org_kde_kwin_fake_input where that is
// what the compositor offers). Commands on stdin, one per line; each is answered
// with "ok" (or "error ...") once the compositor has processed it:
//   move X Y     absolute position in the output's pixels
//   press        left button down
//   release      left button up
//   click        press and release
//   rclick       the same with the right button (KWin only)
// With --window it instead shows one plain window (an xdg toplevel, which a
// tiling compositor spreads over the output) and prints the pointer events that
// reach it: "enter X Y", "motion X Y", "button", "leave". It prints
// "ready WxH" whenever it shows a buffer of a new size.
//
//   virtual_pointer
//   virtual_pointer --window

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#ifdef PLUGSCOPE_FAKE_INPUT
#include "fake-input-client-protocol.h"
#else
// Without the fake-input header the type is only declared, so State can still hold a pointer to
// it; nothing binds it then, and `fake` stays null.
struct org_kde_kwin_fake_input;
#endif
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// State is shared by every listener through the user-data pointer. The registry fills in the
// globals, the output listener fills in the output size, and the toplevel configure fills in the
// suggested window size, which xdgConfigure then compares with the size already shown.
struct State {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wm = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    org_kde_kwin_fake_input* fake = nullptr; // KWin's instead
    // The current mode of a bound output. It stays zero until that output's mode event arrives,
    // which is why main makes a second roundtrip. The wlroots path rejects any move outside
    // 0..width-1 and 0..height-1.
    uint32_t outputWidth = 0, outputHeight = 0;
    // --window
    bool window = false; // report the pointer events of a window
    // Only bound in window mode. It is released again when the seat loses its pointer capability.
    wl_pointer* pointer = nullptr;
    // The size last suggested by the toplevel configure. Zero leaves the size to the client, and
    // xdgConfigure then falls back to 640x480.
    int width = 0, height = 0;
    wl_surface* surface = nullptr;
    // The size of the buffer last attached. A configure that asks for the same size only commits
    // and does not make a new buffer.
    int shownWidth = 0, shownHeight = 0;
};

// Milliseconds of the monotonic clock, cut to 32 bits, so the value wraps after 2^32 ms, about
// 49.7 days. These are the timestamps of the virtual pointer's events.
uint32_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The flush after each line lets a test reading the pipe see every answer at once, rather than
// when the buffer fills or the program exits.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}
// Only the mode flagged current is kept, so an output listing 1920x1080 (current) and 1280x720
// gives 1920x1080.
void outputMode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
    auto* s = static_cast<State*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        s->outputWidth = uint32_t(w);
        s->outputHeight = uint32_t(h);
    }
}
void outputDone(void*, wl_output*) {}
void outputScale(void*, wl_output*, int32_t) {}
void outputText(void*, wl_output*, const char*) {}
// The last two slots (name and description) share one no-op, which only fills out the table.
const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone,
                                           outputScale,    outputText, outputText};

// Answering each ping keeps the compositor from treating the client as unresponsive.
void wmPing(void*, xdg_wm_base* wm, uint32_t serial) {
    xdg_wm_base_pong(wm, serial);
}
const xdg_wm_base_listener wmListener = {wmPing};

// --window: the pointer events that reach a plain window.
void pEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    // The position is surface-local and converted from fixed point to a whole number.
    say("enter " + std::to_string(wl_fixed_to_int(x)) + " " + std::to_string(wl_fixed_to_int(y)));
}
void pLeave(void*, wl_pointer*, uint32_t, wl_surface*) {
    say("leave");
}
void pMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    say("motion " + std::to_string(wl_fixed_to_int(x)) + " " + std::to_string(wl_fixed_to_int(y)));
}
// Only presses are printed, and "button" does not say which button; releases print nothing.
void pButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) say("button");
}
void pAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void pFrame(void*, wl_pointer*) {}
void pAxisSource(void*, wl_pointer*, uint32_t) {}
void pAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void pAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
// The last function fills two slots, so the table has an entry for every event, all of them
// ignored.
const wl_pointer_listener pointerListener = {pEnter,        pLeave,       pMotion,     pButton,
                                             pAxis,         pFrame,       pAxisSource, pAxisStop,
                                             pAxisDiscrete, pAxisDiscrete};

// A seat has a pointer only while some device (here a virtual one) exists.
void seatCapabilities(void* data, wl_seat* seat, uint32_t caps) {
    // Only window mode listens to pointer events. A pointer is taken once when the capability
    // appears and released when it goes, so a virtual device that comes later still brings a
    // pointer.
    auto* s = static_cast<State*>(data);
    if (!s->window) return;
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !s->pointer) {
        s->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s->pointer, &pointerListener, s);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && s->pointer) {
        wl_pointer_release(s->pointer);
        s->pointer = nullptr;
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {seatCapabilities, seatName};

// Binds the globals this program uses as the registry announces them. Only the first seat is
// bound. Outputs are bound only until some output's mode has arrived.
void global(void* data, wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
    auto* s = static_cast<State*>(data);
    const std::string i = iface;
    if (i == wl_compositor_interface.name)
        s->compositor =
            static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
    else if (i == wl_shm_interface.name)
        s->shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    else if (i == wl_seat_interface.name && !s->seat) {
        // The seat version is capped at 5: an offer of 9 binds 5, and an offer of 3 binds 3.
        s->seat = static_cast<wl_seat*>(
            wl_registry_bind(r, name, &wl_seat_interface, version < 5 ? version : 5));
        // Its capabilities come right after binding.
        wl_seat_add_listener(s->seat, &seatListener, s);
    } else if (i == xdg_wm_base_interface.name) {
        s->wm = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(s->wm, &wmListener, s);
    } else if (i == zwlr_virtual_pointer_manager_v1_interface.name)
        s->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
#ifdef PLUGSCOPE_FAKE_INPUT
    else if (i == org_kde_kwin_fake_input_interface.name)
        s->fake = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
            r, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4));
#endif
    else if (i == wl_output_interface.name && s->outputWidth == 0) {
        // Version 1 is enough, since the mode event belongs to it.
        auto* o = static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 1));
        wl_output_add_listener(o, &outputListener, s);
    }
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

#ifdef PLUGSCOPE_FAKE_INPUT
// The same commands through KWin's fake input (which KWin allows a test
// session with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1).
int driveKWin(wl_display* display, State& s) {
    // The roundtrip makes sure the authentication reaches KWin before any input is sent.
    org_kde_kwin_fake_input_authenticate(s.fake, "virtual_pointer", "session tests");
    wl_display_roundtrip(display);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "move") {
            long x = -1, y = -1;
            in >> x >> y;
            // Only unreadable text and negative coordinates are turned away here; unlike the
            // wlroots path, nothing checks them against the output size.
            if (!in || x < 0 || y < 0) {
                say("error: move needs X Y inside the output");
                continue;
            }
            org_kde_kwin_fake_input_pointer_motion_absolute(s.fake, wl_fixed_from_int(int(x)),
                                                            wl_fixed_from_int(int(y)));
        } else if (cmd == "press" || cmd == "release" || cmd == "click" || cmd == "rclick") {
            // "click" sends down then up, "press" only down, "release" only up. "rclick" does the
            // same as "click" with the right button.
            const uint32_t button = cmd == "rclick" ? BTN_RIGHT : BTN_LEFT;
            if (cmd != "release")
                org_kde_kwin_fake_input_button(s.fake, button, WL_POINTER_BUTTON_STATE_PRESSED);
            if (cmd != "press")
                org_kde_kwin_fake_input_button(s.fake, button, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (!cmd.empty()) {
            say("error: unknown command " + cmd);
            continue;
        }
        // The roundtrip returns once the compositor has handled every request sent so far, so "ok"
        // means the input has been processed. An empty line also gets "ok".
        if (wl_display_roundtrip(display) < 0) {
            say("error: lost the compositor");
            return 1;
        }
        say("ok");
    }
    return 0;
}
#endif

int drive(wl_display* display, State& s) {
#ifdef PLUGSCOPE_FAKE_INPUT
    // The wlroots protocol wins when both are offered; KWin's is used only when there is no
    // manager but fake input exists.
    if (!s.manager && s.fake) return driveKWin(display, s);
#endif
    // A missing seat ends here too, under the same message.
    if (!s.manager || !s.seat) {
        say("error: the compositor offers no zwlr_virtual_pointer_manager_v1");
        return 1;
    }
    zwlr_virtual_pointer_v1* p =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s.manager, s.seat);
    // The roundtrip lets the virtual device exist before the first command is read.
    wl_display_roundtrip(display);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "move") {
            long x = -1, y = -1;
            in >> x >> y;
            // Both coordinates must lie inside the output: with a 1920-pixel-wide output, "move
            // 1920 0" is rejected and "move 1919 0" is sent as 1919 of an extent of 1920.
            if (!in || x < 0 || y < 0 || uint32_t(x) >= s.outputWidth ||
                uint32_t(y) >= s.outputHeight) {
                say("error: move needs X Y inside the output");
                continue;
            }
            zwlr_virtual_pointer_v1_motion_absolute(p, now(), uint32_t(x), uint32_t(y),
                                                    s.outputWidth, s.outputHeight);
            // Each motion and button is closed with a frame, which groups it into one logical
            // event for the compositor.
            zwlr_virtual_pointer_v1_frame(p);
        } else if (cmd == "press" || cmd == "release" || cmd == "click") {
            if (cmd != "release") {
                zwlr_virtual_pointer_v1_button(p, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
                zwlr_virtual_pointer_v1_frame(p);
            }
            if (cmd != "press") {
                zwlr_virtual_pointer_v1_button(p, now(), BTN_LEFT,
                                               WL_POINTER_BUTTON_STATE_RELEASED);
                zwlr_virtual_pointer_v1_frame(p);
            }
        } else if (!cmd.empty()) {
            say("error: unknown command " + cmd);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            say("error: lost the compositor");
            return 1;
        }
        say("ok");
    }
    // The roundtrip after destroying lets the device's removal reach the compositor before the
    // disconnect.
    zwlr_virtual_pointer_v1_destroy(p);
    wl_display_roundtrip(display);
    return 0;
}

// Fills a memfd with one colour, unmaps it, and hands the fd to the compositor through a pool. The
// pool and fd may then be closed, since the buffer keeps the memory. For 640x480 the stride is
// 2560 and the size 1228800 bytes. With XRGB8888 the top byte of `argb` is ignored.
wl_buffer* solidBuffer(wl_shm* shm, int w, int h, uint32_t argb) {
    const int stride = w * 4, size = stride * h;
    const int fd = memfd_create("virtual-pointer-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) < 0) return nullptr;
    void* mem = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* px = static_cast<uint32_t*>(mem);
    for (int i = 0; i < w * h; ++i)
        px[i] = argb;
    munmap(mem, size_t(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
}

// Each buffer is attached once, so it is destroyed as soon as the compositor lets it go.
void bufferRelease(void*, wl_buffer* b) {
    wl_buffer_destroy(b);
}
const wl_buffer_listener bufferListener = {bufferRelease};

// Every configure of a new size gets a grey buffer of that size; "ready WxH"
// says what is shown.
void xdgConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto* s = static_cast<State*>(data);
    // The configure must be acknowledged before the commit, so that the commit applies to it.
    xdg_surface_ack_configure(surface, serial);
    const int w = s->width > 0 ? s->width : 640, h = s->height > 0 ? s->height : 480;
    // Same size as shown: the commit only answers this configure and keeps the current buffer.
    if (w == s->shownWidth && h == s->shownHeight) {
        wl_surface_commit(s->surface);
        return;
    }
    wl_buffer* b = solidBuffer(s->shm, w, h, 0xff808080);
    if (!b) {
        say("error: no shared memory buffer");
        return;
    }
    wl_buffer_add_listener(b, &bufferListener, nullptr);
    wl_surface_attach(s->surface, b, 0, 0);
    wl_surface_damage(s->surface, 0, 0, w, h);
    wl_surface_commit(s->surface);
    s->shownWidth = w;
    s->shownHeight = h;
    say("ready " + std::to_string(w) + "x" + std::to_string(h));
}
const xdg_surface_listener xdgSurfaceListener = {xdgConfigure};
// The size is only stored here. The xdg_surface configure that follows it applies the size.
void topConfigure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    auto* s = static_cast<State*>(data);
    s->width = w;
    s->height = h;
}
void topClose(void*, xdg_toplevel*) {}
void topBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void topCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {topConfigure, topClose, topBounds, topCapabilities};

// The first commit carries no buffer and asks the compositor for the first configure. Dispatching
// then goes on until the connection fails, which still returns 0.
int window(wl_display* display, State& s) {
    if (!s.compositor || !s.shm || !s.wm || !s.seat) {
        say("error: the compositor offers no xdg_wm_base, wl_shm or wl_seat");
        return 1;
    }
    s.surface = wl_compositor_create_surface(s.compositor);
    xdg_surface* xs = xdg_wm_base_get_xdg_surface(s.wm, s.surface);
    xdg_surface_add_listener(xs, &xdgSurfaceListener, &s);
    xdg_toplevel* top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &toplevelListener, &s);
    xdg_toplevel_set_title(top, "pointer-probe");
    wl_surface_commit(s.surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool asWindow = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    // A null name connects to the display that $WAYLAND_DISPLAY names.
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        say("error: cannot connect to the Wayland display");
        return 1;
    }
    State s;
    s.window = asWindow;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &s);
    // The first roundtrip delivers the globals, which global binds. The second delivers the first
    // events of the bound objects, such as the output mode and the seat capabilities.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display); // the output's mode
    const int rc = asWindow ? window(display, s) : drive(display, s);
    wl_display_disconnect(display);
    return rc;
}
