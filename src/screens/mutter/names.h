#pragma once
// mutter's display configuration interface on the session bus, as far as the
// screens backend reads it (the same from mutter 43 to 50; later releases
// only add optional keys to the property maps).

#include <cstdint>

namespace mutter {

inline constexpr char Service[] = "org.gnome.Mutter.DisplayConfig";
inline constexpr char Path[] = "/org/gnome/Mutter/DisplayConfig";
inline constexpr char Interface[] = "org.gnome.Mutter.DisplayConfig";
inline constexpr char GetCurrentState[] = "GetCurrentState";
inline constexpr char MonitorsChanged[] = "MonitorsChanged";

// Monitor properties.
inline constexpr char IsBuiltin[] = "is-builtin";
// Mode properties.
inline constexpr char IsCurrent[] = "is-current";
// Global properties: "layout-mode", as mutter's code sets it
// (META_LOGICAL_MONITOR_LAYOUT_MODE_LOGICAL = 1, _PHYSICAL = 2): 1 lays the
// monitors out in scaled points (sizes divided by their scale), 2 in pixels.
// The interface description of GNOME 43 and earlier says it the other way
// round; mutter has never behaved as that text says.
inline constexpr char LayoutMode[] = "layout-mode";
inline constexpr std::uint32_t LogicalLayout = 1;
inline constexpr std::uint32_t PhysicalLayout = 2;

} // namespace mutter
