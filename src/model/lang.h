#pragma once
// The program's language: German when the user's most preferred language is
// German, English otherwise. Every text is written in both languages where it
// is used; `L` picks one.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lang {

// Reads one environment variable; nullptr when unset.
using Env = std::function<const char*(const char*)>;

// The user's preferred languages, most preferred first, by the gettext rules:
// M is the first non-empty of LC_ALL, LC_MESSAGES, LANG (none: "C"). M = "C" or
// "POSIX" gives no list; otherwise the non-empty entries of LANGUAGE split at
// ':' followed by M.
std::vector<std::string> preferredLanguages(const Env& env);

// True when the first entry begins with "de" (case-sensitive prefix test).
bool germanFirst(const std::vector<std::string>& languages);

} // namespace lang

// The process-wide language flag: computed from the environment on its first
// read, once per process (thread-safe), never again.
bool german();

// The German text when `german()` is set, else the English one. German first.
inline std::string L(std::string_view de, std::string_view en) {
    return std::string(german() ? de : en);
}
