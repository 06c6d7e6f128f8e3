/*
 * Runs a Wayland roundtrip with a deadline. A sync callback sets a flag when the compositor
 * answers, and the loop repeats libwayland's prepare-read, flush, poll, read and dispatch steps
 * until that flag is set, an error occurs or the time runs out.
 */
#include "session/probe/roundtrip.h"

#include <wayland-client.h>

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace wayland {

namespace {

void done(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener listener{done};

} // namespace

bool roundtrip(wl_display* d, int ms) {
    bool answered = false;
    wl_callback* cb = wl_display_sync(d);
    wl_callback_add_listener(cb, &listener, &answered);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool ok = true;
    while (!answered && ok) {
        if (wl_display_dispatch_pending(d) < 0) {
            ok = false;
            break;
        }
        if (answered) break;
        // A nonzero result means events are already queued, so the loop goes back and dispatches
        // them before reading.
        if (wl_display_prepare_read(d) != 0) continue;
        // EAGAIN means the socket buffer is full; the rest is sent on a later pass.
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            ok = false;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        // The time left is recomputed on each pass, so retries never stretch the total wait past
        // ms.
        const int n = left > 0 ? poll(&p, 1, int(left)) : 0;
        if (n <= 0) {
            wl_display_cancel_read(d);
            if (n < 0 && errno == EINTR) continue;
            ok = false; // no answer in time
            break;
        }
        if (wl_display_read_events(d) < 0) ok = false;
    }
    // Events read on the last pass are dispatched here, since the loop may exit before dispatching
    // them.
    if (ok && !answered) ok = wl_display_dispatch_pending(d) >= 0 && answered;
    wl_callback_destroy(cb);
    return ok;
}

} // namespace wayland
