#pragma once
// The program's language. Every text is written in English where it is used
// and passed through `i18n::tr`; the translations live in gettext catalogues
// (po/<language>.po, compiled to <locale dir>/<language>/LC_MESSAGES/plugscope.mo).
// The language is the first of the user's preferred languages that has a
// catalogue, else English.

#include <functional>
#include <optional>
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

// The catalogue names to try for one entry of that list, most specific first:
// "de_AT.UTF-8@euro" gives de_AT@euro, de_AT, de@euro, de.
std::vector<std::string> catalogNames(std::string_view entry);

// The first catalogue name of `languages` for which `has` holds; nullopt for
// English: no entry has one, or an English entry ("en", "en_GB", "C") comes
// first.
std::optional<std::string> choose(const std::vector<std::string>& languages,
                                  const std::function<bool(const std::string&)>& has);

} // namespace lang

namespace i18n {

// Where catalogues are looked for, in order: $PLUGSCOPE_LOCALEDIR, the folder
// `locale` beside the running program (a build tree), and ../share/locale from
// it (an installed program).
std::vector<std::string> catalogDirs(const lang::Env& env);

// The catalogue name in use ("de", "fr_CA", …); empty for English. Chosen on
// the first call, once per process (thread-safe).
const std::string& language();

// msgid's translation in the process's language; msgid itself in English or
// where the catalogue has none.
std::string tr(std::string_view msgid);
// msgid's translation in a context, for words that mean different things in
// different places (gettext's msgctxt).
std::string trc(std::string_view context, std::string_view msgid);
// The plural form for n: singular or plural in English, the catalogue's
// form otherwise.
std::string trn(std::string_view singular, std::string_view plural, unsigned long n);

// Marks a text for the catalogue where it is defined (a table) and returns it
// unchanged; `tr` translates it where it is shown.
constexpr const char* N_(const char* msgid) {
    return msgid;
}

// Replaces %1, %2, … in `text` by the arguments; "%%" is a percent sign.
std::string fill(std::string_view text, const std::vector<std::string>& args);

} // namespace i18n

// True when the language in use is German.
bool german();
