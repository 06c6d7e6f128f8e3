#pragma once
// The layer-shell backend in one piece: the connection, and over it the
// screens, the panels and the pointer strips.

#include "overlay/pointer.h"
#include "overlay/window.h"
#include "screens/screens.h"

#include <memory>

namespace wayland {

class Connection;

struct Backend {
    std::unique_ptr<Connection> connection;
    std::unique_ptr<ScreenSource> screens;
    std::unique_ptr<WindowSystem> windows;
    std::unique_ptr<PointerSource> pointer;
    ~Backend();
};

// Connects to $WAYLAND_DISPLAY; none when no compositor with layer-shell
// answers. Needs the QCoreApplication (its socket is watched on the main
// thread).
std::unique_ptr<Backend> open();

} // namespace wayland
