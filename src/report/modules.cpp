#include "report/modules.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace Modules {

std::vector<std::string> paths(const std::string& programDir, const char* fileName) {
    return {programDir + "/" + fileName,
            programDir + "/" PLUGSCOPE_MODULES_FROM_BINDIR "/" + fileName};
}

Loaded load(const char* fileName) {
    Loaded out;
    // The program's own file, not argv[0]: found the same way however it was
    // started (a symlink, a relative path, through PATH).
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        out.why = "cannot find the program's own directory: " + ec.message();
        return out;
    }
    for (const auto& path : paths(self.parent_path().string(), fileName)) {
        if (!std::filesystem::exists(path, ec)) {
            out.tried += (out.tried.empty() ? "" : ", ") + path;
            continue;
        }
        out.tried.clear();
        out.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!out.handle) {
            const char* e = dlerror();
            out.why = e ? e : path;
        }
        return out;
    }
    return out;
}

} // namespace Modules
