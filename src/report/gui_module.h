#pragma once
// The tray application lives in a module of its own, plugscope-gui.so, so that
// the reports start without Qt's GUI, Widgets and D-Bus libraries: the program
// links only what the reports need and loads the module to start the tray
// application.
//
// Implemented by: tray/module.cpp (the module's one exported function). Called
// by: Main, for everything but the reports.

#include <string>
#include <vector>

namespace GuiModule {

// The module's file name and its exported entry point, which runs the tray
// application with the program's arguments and returns its exit status.
inline constexpr char fileName[] = "plugscope-gui.so";
inline constexpr char entryName[] = "plugscope_tray_main";
using Entry = int (*)(int argc, char** argv);

// Where the module is looked for, in order, given the directory the program
// itself is in (report/modules.h).
std::vector<std::string> paths(const std::string& programDir);

// Loads the module and runs the tray application. A module that is missing or
// does not load is one line on standard error and exit status 1.
int launch(int argc, char** argv);

} // namespace GuiModule
