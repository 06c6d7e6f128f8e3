/*
 * Chooses the path the cards take from the session's facts and names it in words; has() tells
 * whether an environment variable is set and not empty.
 */
#include "session/session.h"

#include "model/lang.h"

#include <cstdlib>

namespace Session {

bool has(const char* var) {
    const char* v = std::getenv(var);
    return v && *v;
}

Path choose(const Facts& f) {
    // Checks run in order, so layer-shell wins over Xwayland: wayland, x11 and layerShell all true
    // give LayerShell.
    if (f.wayland && f.layerShell) return Path::LayerShell;
    if (f.wayland && f.x11) return Path::Xwayland;
    if (f.x11) return Path::X11;
    if (f.wayland) return Path::None;
    return Path::Unreachable;
}

std::string describe(Path p) {
    switch (p) {
    case Path::X11:
        return "X11";
    case Path::LayerShell:
        return "Wayland (layer-shell)";
    case Path::Xwayland:
        return i18n::tr("Wayland via Xwayland");
    case Path::None:
        return i18n::tr("desktop notifications (neither layer-shell nor Xwayland)");
    case Path::Unreachable:
        break;
    }
    return i18n::tr("none (no graphical session answers)");
}

} // namespace Session
