/*
 * Answers two questions before Qt starts: whether an environment variable is set and non-empty,
 * and whether an X display connects.
 */
#include "app/session.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace Session {

bool has(const char* var) {
    const char* v = std::getenv(var);
    return v && *v;
}

bool displayReachable() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
}

} // namespace Session
