#pragma once
// A scratch directory for a fuzz target: made once in $TMPDIR (default /tmp)
// when the target starts, removed with everything in it when the process exits.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

inline std::filesystem::path& scratchDir() {
    static std::filesystem::path dir;
    return dir;
}

inline const std::filesystem::path& makeScratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/plugscope-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    scratchDir() = templ;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratchDir(), ec);
    });
    return scratchDir();
}
