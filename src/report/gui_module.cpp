/*
 * Loads the tray module and passes the program's arguments to its entry point. A missing file, a
 * failed load and a missing entry point each end in one line on standard error and status 1.
 */
#include "report/gui_module.h"

#include "model/lang.h"
#include "report/modules.h"

#include <cstdio>
#include <dlfcn.h>

namespace GuiModule {

std::vector<std::string> paths(const std::string& programDir) {
    return Modules::paths(programDir, fileName);
}

int launch(int argc, char** argv) {
    const Modules::Loaded m = Modules::load(fileName);
    std::string why = m.why;
    if (m.handle) {
        if (const auto entry = reinterpret_cast<Entry>(dlsym(m.handle, entryName)))
            return entry(argc, argv); // never unloaded: Qt's exit handlers run in it
        // A module that loads but lacks the entry point is reported with the same "does not load"
        // wording as a failed load.
        why = std::string(fileName) + ": no " + entryName;
    }
    // An empty reason means no file was found, so the line names the places that were tried.
    const std::string line =
        "plugscope: " +
        (why.empty() ? i18n::tr("the tray application is not installed (no ") + fileName +
                           i18n::tr(" in ") + m.tried
                     : i18n::tr("the tray application does not load (") + why) +
        i18n::tr("); the text report still works: plugscope --dump\n");
    std::fputs(line.c_str(), stderr);
    return 1;
}

} // namespace GuiModule
