#pragma once
// X11 names the RandR screen reader uses: the resource the screens read their
// scale from.

#include <cstdint>

namespace x11 {

// The X resource (in the root window's RESOURCE_MANAGER property) that sets
// the desktop's font DPI; Qt scales its screens by it.
inline constexpr char xftDpiResource[] = "Xft.dpi:";
// RESOURCE_MANAGER is read up to this many 32-bit words (1 MiB).
inline constexpr std::uint32_t maxResourceWords = 1u << 18;

} // namespace x11
