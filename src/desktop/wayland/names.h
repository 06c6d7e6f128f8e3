#pragma once
// Protocol names and versions the layer-shell backend asks the compositor for.

#include "session/probe/names.h"

#include <cstdint>

namespace wayland::names {

inline constexpr const char* compositor = "wl_compositor";
inline constexpr const char* shm = "wl_shm";
inline constexpr const char* seat = "wl_seat";
inline constexpr const char* output = "wl_output";
inline constexpr const char* xdgOutputManager = "zxdg_output_manager_v1";
inline constexpr const char* fractionalScale = "wp_fractional_scale_manager_v1";
inline constexpr const char* viewporter = "wp_viewporter";

// The highest versions this code knows; a compositor may offer less.
inline constexpr std::uint32_t compositorVersion = 4; // wl_surface.damage_buffer
inline constexpr std::uint32_t shmVersion = 1;
inline constexpr std::uint32_t seatVersion = 5;   // wl_pointer.frame
inline constexpr std::uint32_t outputVersion = 4; // wl_output.name
// Every request the layer surfaces send exists from version 1 on (keyboard
// interactivity "none" included); 4 is the newest this code knows the events
// of. sway 1.9-1.11 offer 4, KWin 6 offers 5, KWin 5.27 offers 3.
inline constexpr std::uint32_t layerShellVersion = 4;
inline constexpr std::uint32_t fractionalScaleVersion = 1;
inline constexpr std::uint32_t viewporterVersion = 1;
inline constexpr std::uint32_t xdgOutputVersion = 3;

// The namespace our layer surfaces carry (compositors show it in their logs
// and rules).
inline constexpr const char* layerNamespace = "plugscope";

// The cursor shown while the pointer is on our surfaces, from the theme named
// by $XCURSOR_THEME at $XCURSOR_SIZE (the freedesktop.org cursor names).
inline constexpr const char* cursor = "left_ptr";
inline constexpr const char* cursorFallback = "default";
inline constexpr const char* cursorThemeVar = "XCURSOR_THEME";
inline constexpr const char* cursorSizeVar = "XCURSOR_SIZE";
inline constexpr int cursorSize = 24;

} // namespace wayland::names
