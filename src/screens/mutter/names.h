#pragma once
// mutter's display configuration interface on the session bus, as far as the
// screens backend reads it (mutter 43, org.gnome.Mutter.DisplayConfig.xml).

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
// Global properties: "layout-mode" 1 = logical (monitor sizes divided by
// their scale), 2 = physical.
inline constexpr char LayoutMode[] = "layout-mode";
inline constexpr std::uint32_t PhysicalLayout = 2;

} // namespace mutter
