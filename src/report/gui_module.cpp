#include "report/gui_module.h"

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
        why = std::string(fileName) + ": no " + entryName;
    }
    if (why.empty())
        std::fprintf(stderr,
                     "plugscope: the tray application is not installed (no %s in %s); the text "
                     "report still works: plugscope --dump\n",
                     fileName, m.tried.c_str());
    else
        std::fprintf(stderr,
                     "plugscope: the tray application does not load (%s); the text report "
                     "still works: plugscope --dump\n",
                     why.c_str());
    return 1;
}

} // namespace GuiModule
