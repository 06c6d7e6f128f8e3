/*
 * Picks the user's language once per process and translates through its catalogue.
 * preferredLanguages() lists the LANGUAGE entries and then the locale, and catalogNames() expands
 * each entry into candidate folder names. choose() tries those names against a callback that loads
 * catalogues from catalogDirs(). tr, trc and trn fall back to the program's English text when
 * there is no catalogue or no usable translation, and fill() substitutes %1 to %9.
 */
#include "model/lang.h"

#include "model/catalog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace lang {

std::vector<std::string> preferredLanguages(const Env& env) {
    auto get = [&](const char* name) -> std::string {
        const char* v = env(name);
        return v ? std::string(v) : std::string();
    };
    std::string m;
    // The first of these that is set and not empty wins.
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
    // The loop splits on ':' and skips empty pieces, so "de::fr:" gives de and fr. The "<=" lets
    // the piece after the last colon be taken, and an empty LANGUAGE adds nothing.
    while (start <= language.size()) {
        std::size_t end = language.find(':', start);
        if (end == std::string::npos) end = language.size();
        if (end > start) list.push_back(language.substr(start, end - start));
        start = end + 1;
    }
    // The locale comes last: with LANGUAGE=fr and LANG=de_DE.UTF-8, fr is tried first.
    list.push_back(m);
    return list;
}

// "de_DE.UTF-8@euro" gives de_DE@euro, de_DE, de@euro and de, from the most to the least specific.
std::vector<std::string> catalogNames(std::string_view entry) {
    std::string_view modifier;
    if (const auto at = entry.find('@'); at != std::string_view::npos) {
        modifier = entry.substr(at);
        entry = entry.substr(0, at);
    }
    entry = entry.substr(0, entry.find('.'));
    const std::string_view base = entry.substr(0, entry.find('_'));
    std::vector<std::string> out;
    auto add = [&](std::string name) {
        // Only names a folder can carry: no path separators, no "." or "..".
        if (name.empty() || name.find('/') != std::string::npos || name.front() == '.') return;
        for (const auto& o : out)
            if (o == name) return;
        out.push_back(std::move(name));
    };
    if (!modifier.empty()) add(std::string(entry) + std::string(modifier));
    add(std::string(entry));
    if (!modifier.empty()) add(std::string(base) + std::string(modifier));
    add(std::string(base));
    return out;
}

std::optional<std::string> choose(const std::vector<std::string>& languages,
                                  const std::function<bool(const std::string&)>& has) {
    for (const auto& entry : languages) {
        const auto names = catalogNames(entry);
        for (const auto& name : names)
            if (has(name)) return name;
        // The program is written in English: an English entry needs no
        // catalogue and ends the search.
        if (!names.empty() &&
            (names.back() == "en" || names.back() == "C" || names.back() == "POSIX"))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace lang

namespace i18n {

namespace {

const char* const domain = "plugscope";

std::string catalogPath(const std::string& dir, const std::string& name) {
    return dir + "/" + name + "/LC_MESSAGES/" + domain + ".mo";
}

struct Active {
    std::string name;
    std::optional<Catalog> catalog;
};

const Active& active() {
    // A function-local static is initialised exactly once, even when several
    // threads race to the first read.
    static const Active value = [] {
        const lang::Env env = [](const char* n) { return std::getenv(n); };
        const auto dirs = catalogDirs(env);
        Active a;
        // A catalogue that is there but refused counts as missing (the search
        // goes on, English at the end) and is named once on standard error,
        // in English: no catalogue is in use yet.
        std::set<std::string> said; // "LANGUAGE=xx:xx" asks twice
        auto say = [&](const std::string& path, const std::string& what) {
            if (!said.insert(path).second) return;
            std::fputs(("plugscope: catalogue " + path + what + "\n").c_str(), stderr);
        };
        // The callback loads the first catalogue it finds across the directories and keeps it in
        // a.catalog as it returns true.
        const auto name = lang::choose(lang::preferredLanguages(env), [&](const std::string& n) {
            for (const auto& dir : dirs) {
                const std::string path = catalogPath(dir, n);
                std::string why;
                if (auto c = Catalog::load(path, &why)) {
                    if (!c->note().empty()) say(path, ": " + c->note());
                    a.catalog = std::move(c);
                    return true;
                }
                if (!why.empty()) say(path, " not used: " + why);
            }
            return false;
        });
        // The name stays empty when an English entry ended the search or no catalogue was found.
        if (name)
            a.name = *name;
        else
            a.catalog.reset();
        return a;
    }();
    return value;
}

} // namespace

// The order is the PLUGSCOPE_LOCALEDIR override, then "locale" beside the executable, then
// "share/locale" one level up. If /proc/self/exe cannot be read, only the override remains.
std::vector<std::string> catalogDirs(const lang::Env& env) {
    std::vector<std::string> dirs;
    if (const char* d = env("PLUGSCOPE_LOCALEDIR"); d && *d) dirs.emplace_back(d);
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto here = exe.parent_path();
        dirs.push_back((here / "locale").string());
        dirs.push_back((here.parent_path() / "share" / "locale").string());
    }
    return dirs;
}

const std::string& language() {
    return active().name;
}

std::string tr(std::string_view msgid) {
    const auto& a = active();
    if (a.catalog)
        if (const auto t = a.catalog->find(msgid)) return std::string(*t);
    return std::string(msgid);
}

std::string trc(std::string_view context, std::string_view msgid) {
    const auto& a = active();
    if (a.catalog) {
        // A .mo file keys an entry with a context as "context\x04msgid".
        std::string key(context);
        key += '\x04';
        key += msgid;
        if (const auto t = a.catalog->find(key)) return std::string(*t);
    }
    return std::string(msgid);
}

std::string trn(std::string_view singular, std::string_view plural, unsigned long n) {
    const auto& a = active();
    if (a.catalog)
        if (const auto t = a.catalog->find(singular, n)) return std::string(*t);
    // Without a translation, English's rule applies: n == 1 takes the singular.
    return std::string(n == 1 ? singular : plural);
}

// "%1 of %2" with {"3","5"} gives "3 of 5", and "%%" gives "%". A "%3" with only two arguments, or
// a final "%", is copied as it stands. Only one digit is read, so "%10" is the first argument
// followed by "0".
std::string fill(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            const char c = text[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (c >= '1' && c <= '9' && std::size_t(c - '1') < args.size()) {
                out += args[std::size_t(c - '1')];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace i18n

// True for any chosen catalogue name starting with "de", such as "de_AT".
bool german() {
    return i18n::language().starts_with("de");
}
