#include "session/session.h"

#include <cstdlib>

namespace Session {

bool has(const char* var) {
    const char* v = std::getenv(var);
    return v && *v;
}

Path choose(const Facts& f) {
    if (f.wayland && f.layerShell) return Path::LayerShell;
    if (f.wayland && f.x11) return Path::Xwayland;
    if (f.x11) return Path::X11;
    return Path::None;
}

const char* describe(Path p) {
    switch (p) {
    case Path::X11:
        return "X11";
    case Path::LayerShell:
        return "Wayland (layer-shell)";
    case Path::Xwayland:
        return "Wayland via Xwayland";
    case Path::None:
        return "none (no cards)";
    }
    return "none (no cards)";
}

} // namespace Session
