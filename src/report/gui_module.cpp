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
        why = std::string(fileName) + ": no " + entryName;
    }
    const std::string line =
        "plugscope: " +
        (why.empty() ? L("die Anwendung für den Infobereich ist nicht installiert (kein ",
                         "the tray application is not installed (no ") +
                           fileName + L(" in ", " in ") + m.tried
                     : L("die Anwendung für den Infobereich lädt nicht (",
                         "the tray application does not load (") +
                           why) +
        L("); der Textbericht geht trotzdem: plugscope --dump\n",
          "); the text report still works: plugscope --dump\n");
    std::fputs(line.c_str(), stderr);
    return 1;
}

} // namespace GuiModule
