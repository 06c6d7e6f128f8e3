#include "model/lang.h"

#include <cstdlib>

namespace lang {

std::vector<std::string> preferredLanguages(const Env& env) {
    auto get = [&](const char* name) -> std::string {
        const char* v = env(name);
        return v ? std::string(v) : std::string();
    };
    std::string m;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        m = get(name);
        if (!m.empty()) break;
    }
    // No locale at all means "C". gettext ignores LANGUAGE under the C locale;
    // "C.UTF-8" is not "C".
    if (m.empty() || m == "C" || m == "POSIX") return {};

    std::vector<std::string> list;
    const std::string language = get("LANGUAGE");
    std::size_t start = 0;
    while (start <= language.size()) {
        std::size_t end = language.find(':', start);
        if (end == std::string::npos) end = language.size();
        if (end > start) list.push_back(language.substr(start, end - start));
        start = end + 1;
    }
    list.push_back(m);
    return list;
}

bool germanFirst(const std::vector<std::string>& languages) {
    return !languages.empty() && languages.front().starts_with("de");
}

} // namespace lang

bool german() {
    // A function-local static is initialised exactly once, even when several
    // threads race to the first read.
    static const bool value =
        lang::germanFirst(lang::preferredLanguages([](const char* n) { return std::getenv(n); }));
    return value;
}
