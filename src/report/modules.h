#pragma once
// The command's modules: shared objects it loads only for the modes that
// need them, so that the reports start without their libraries. Each is
// looked for beside the program (the build tree), then where an install puts
// it relative to the program (bin/ -> lib/plugscope/).
//
// Used by: GuiModule (the tray application), DisplayModule (the session and
// its screens).

#include <string>
#include <vector>

namespace Modules {

// Where a module of that file name is looked for, in order, given the
// directory the program itself is in.
std::vector<std::string> paths(const std::string& programDir, const char* fileName);

struct Loaded {
    void* handle = nullptr; // the module, never unloaded; null when none loaded
    std::string tried;      // the paths looked at, when none existed
    std::string why;        // why an existing module did not load
};

// Loads the first module of that name that exists, resolving every symbol at
// once so that a broken module is reported here.
Loaded load(const char* fileName);

} // namespace Modules
