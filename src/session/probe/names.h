#pragma once
// What the session probe asks a Wayland compositor for: the global that
// layer surfaces need. The layer-shell backend (desktop/wayland) binds it.

namespace wayland::names {

inline constexpr const char* layerShell = "zwlr_layer_shell_v1";

} // namespace wayland::names
