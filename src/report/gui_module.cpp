#include "report/gui_module.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace GuiModule {

std::vector<std::string> paths(const std::string& programDir) {
    return {programDir + "/" + fileName,
            programDir + "/" PLUGSCOPE_GUI_MODULE_FROM_BINDIR "/" + fileName};
}

int launch(int argc, char** argv) {
    // The program's own file, not argv[0]: found the same way however it was
    // started (a symlink, a relative path, through PATH).
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr,
                     "plugscope: cannot find the program's own directory (%s); the "
                     "text report still works: plugscope --dump\n",
                     ec.message().c_str());
        return 1;
    }
    std::string tried, why;
    for (const auto& path : paths(self.parent_path().string())) {
        if (!std::filesystem::exists(path, ec)) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // Resolved at once, so a broken module is reported here and not at
        // the first call into it.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* e = dlerror();
            why = e ? e : path;
            break;
        }
        const auto entry = reinterpret_cast<Entry>(dlsym(module, entryName));
        if (!entry) {
            why = path + ": no " + entryName;
            break;
        }
        // Never unloaded: Qt's exit handlers run in it.
        return entry(argc, argv);
    }
    if (why.empty())
        std::fprintf(stderr,
                     "plugscope: the tray application is not installed (no %s in %s); the text "
                     "report still works: plugscope --dump\n",
                     fileName, tried.c_str());
    else
        std::fprintf(stderr,
                     "plugscope: the tray application does not load (%s); the text report "
                     "still works: plugscope --dump\n",
                     why.c_str());
    return 1;
}

} // namespace GuiModule
