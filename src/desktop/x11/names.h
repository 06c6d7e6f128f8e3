#pragma once
// X11 names: the window-manager hints the Qt panel backend sets itself (EWMH).

#include <cstdint>

namespace x11 {

inline constexpr char netWmState[] = "_NET_WM_STATE";
inline constexpr char netWmStateSticky[] = "_NET_WM_STATE_STICKY";
inline constexpr char netWmStateSkipTaskbar[] = "_NET_WM_STATE_SKIP_TASKBAR";
inline constexpr char netWmStateSkipPager[] = "_NET_WM_STATE_SKIP_PAGER";
inline constexpr char netWmDesktop[] = "_NET_WM_DESKTOP";
// _NET_WM_DESKTOP value for "on every desktop".
inline constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

} // namespace x11
