#pragma once
// Wayland outputs as screens in the program's global coordinates: pure
// arithmetic, without a connection.

#include "screens/geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace wayland {

// What the compositor told about one output.
struct OutputInfo {
    std::string name; // wl_output.name (v4) or xdg-output name, e.g. "eDP-1"
    int x = 0, y = 0; // wl_output.geometry position in the compositor's space
    int modeW = 0;    // current mode, pixels
    int modeH = 0;
    int scale = 1;     // wl_output.scale
    int transform = 0; // wl_output.transform: odd values turn by 90 or 270 degrees
    // xdg-output's logical position and size, when the compositor offers it.
    std::optional<int> lx, ly, lw, lh;
};

// The output's rectangle in the compositor's logical space (y down).
struct Logical {
    int x = 0, y = 0, w = 0, h = 0;
};
Logical logical(const OutputInfo& o);

// Screens in global coordinates (origin at the first output's bottom-left,
// y up); the first output is the main one. Outputs without a size yet are
// left out.
geom::Screens layout(const std::vector<OutputInfo>& outputs);

} // namespace wayland

namespace wayland {

// Where a layer surface showing `r` (global coordinates) sits on the output
// whose screen frame is `screen`: anchored to the top and to the nearer side
// edge, with margins from those edges in logical pixels (negative when `r`
// reaches beyond the output, as a card sliding in does).
struct Place {
    bool right = false; // anchored to the right edge, else the left one
    int top = 0;
    int side = 0; // margin from the anchored side edge
    int width = 0, height = 0;
    friend bool operator==(const Place&, const Place&) = default;
};
Place place(const geom::Rect& r, const geom::Rect& screen);

} // namespace wayland
