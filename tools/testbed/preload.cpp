#include "testbed/preload.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace testbed {

namespace {
constexpr const char* library = "libumockdev-preload.so.0";
// Set before the second start: a preload that still did not load then is an
// error, not a reason to start once more.
constexpr const char* again = "PLUGSCOPE_TESTBED_REEXEC";
} // namespace

bool preloaded(const char* program, char** argv) {
    if (dlopen(library, RTLD_NOW | RTLD_NOLOAD)) return true;
    if (std::getenv(again)) {
        std::fprintf(stderr, "%s: %s did not load\n", program, library);
        return false;
    }
    setenv(again, "1", 1);
    const char* had = std::getenv("LD_PRELOAD");
    setenv("LD_PRELOAD",
           (std::string(library) + (had && *had ? std::string(":") + had : "")).c_str(), 1);
    // The sanitizer runtime wants to come first; here the preload does (for
    // this program and those it starts).
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS",
           ((asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0")
               .c_str(),
           1);
    execv("/proc/self/exe", argv);
    std::perror((std::string(program) + ": execv").c_str());
    return false;
}

} // namespace testbed
