#pragma once
// The dump report of `plugscope --dump`: one line of ten space-joined fields
// per port, in list order; with --verbose an indented line of abilities
// under each.

#include "model/port.h"
#include "screens/geometry.h"

#include <string>
#include <vector>

namespace Dump {

// The report for these ports, with the edge markers placed on the screen that
// the cards would use (none: the marker field is "-"). `verbose` adds under
// each port one line, indented by two spaces, with what the port can do
// (or that the kernel does not say).
std::string report(const std::vector<PortState>& ports, const geom::Screens& screens,
                   bool verbose = false);

// The screens for the report: none without DISPLAY, none when the X display
// cannot be reached or does not answer within 10 seconds, else the X server's
// RandR monitors as the tray application's Qt would see them (XcbScreens),
// read without loading Qt's GUI library.
geom::Screens screens();

} // namespace Dump
