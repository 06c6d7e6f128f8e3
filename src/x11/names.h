#pragma once
// X11 names: the window-manager hints the Qt panel backend sets itself (EWMH),
// and the resource the screens read their scale from.

#include <cstdint>

namespace x11 {

inline constexpr char netWmState[] = "_NET_WM_STATE";
inline constexpr char netWmStateSticky[] = "_NET_WM_STATE_STICKY";
inline constexpr char netWmStateSkipTaskbar[] = "_NET_WM_STATE_SKIP_TASKBAR";
inline constexpr char netWmStateSkipPager[] = "_NET_WM_STATE_SKIP_PAGER";
inline constexpr char netWmDesktop[] = "_NET_WM_DESKTOP";
// _NET_WM_DESKTOP value for "on every desktop".
inline constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

// The X resource (in the root window's RESOURCE_MANAGER property) that sets
// the desktop's font DPI; Qt scales its screens by it.
inline constexpr char xftDpiResource[] = "Xft.dpi:";
// RESOURCE_MANAGER is read up to this many 32-bit words (1 MiB).
inline constexpr std::uint32_t maxResourceWords = 1u << 18;

} // namespace x11
