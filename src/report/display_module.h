#pragma once
// What the command asks of the graphical session: the session's facts (for
// --version) and its screens (for the edge markers of the reports). The X and
// Wayland client code lives in a module of its own, plugscope-display.so
// (report/display/), loaded only when a session is there to ask, so that a
// report without one starts without those libraries.
//
// Implemented by: report/display/module.cpp (the module's two exported
// functions). Called by: Main (--version), Dump::screens.

#include "screens/geometry.h"
#include "session/session.h"

namespace DisplayModule {

inline constexpr char fileName[] = "plugscope-display.so";
// Bit 0: X11 reachable, bit 1: Wayland reachable, bit 2: layer-shell offered.
inline constexpr char factsName[] = "plugscope_display_facts";
using FactsEntry = unsigned (*)();
// The screens as geom::toText writes them, in memory from malloc; the caller
// frees it. Null when nothing could be read.
inline constexpr char screensName[] = "plugscope_display_screens";
using ScreensEntry = char* (*)();

// Whether the module is there and loads.
bool installed();
// The running session's facts; all false without a session or a module.
Session::Facts facts();
// The screens of the X display; none without a module. Blocks while the X
// server does not answer: Dump::screens asks in a child process.
geom::Screens screens();

} // namespace DisplayModule
