#include "model/text.h"

#include "model/utf8.h"

#include <glib.h>

#include <algorithm>
#include <dlfcn.h>
#include <memory>

// GLib's Unicode tables are needed only for text beyond ASCII, which most
// device and volume names never hold; it is opened on first need rather than
// linked, so a report on ASCII names never loads it. Without GLib, text
// beyond ASCII is left as it is (ASCII letters still change case).

namespace text {

namespace {

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string asciiLowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

struct Glib {
    decltype(&g_utf8_normalize) normalize = nullptr;
    decltype(&g_utf8_strdown) strdown = nullptr;
    decltype(&g_utf8_strup) strup = nullptr;
    decltype(&g_utf8_casefold) casefold = nullptr;
    decltype(&g_free) free = nullptr;

    explicit operator bool() const { return normalize && strdown && strup && casefold && free; }
};

template <class Fn> void bind(void* lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
}

const Glib& glib() {
    static const Glib g = [] {
        Glib out;
        // The handle stays open for the life of the process.
        void* lib = dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!lib) return out;
        bind(lib, "g_utf8_normalize", out.normalize);
        bind(lib, "g_utf8_strdown", out.strdown);
        bind(lib, "g_utf8_strup", out.strup);
        bind(lib, "g_utf8_casefold", out.casefold);
        bind(lib, "g_free", out.free);
        return out;
    }();
    return g;
}

std::string taken(gchar* p) {
    if (!p) return {};
    std::string out(p);
    glib().free(p);
    return out;
}

// `fn` over each run between NUL characters, which GLib would take as the
// end of the text; the NULs stay where they are.
template <class Fn> std::string perRun(const std::string& valid, Fn fn) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nul = valid.find('\0', start);
        const std::size_t end = nul == std::string::npos ? valid.size() : nul;
        if (end > start) out += taken(fn(valid.data() + start, gssize(end - start)));
        if (nul == std::string::npos) break;
        out += '\0';
        start = nul + 1;
    }
    return out;
}

// `s` through `fn(glib, run, length)`, run by run; ASCII text, and any text
// where GLib is missing, through `plain` instead.
template <class Fn>
std::string mapped(std::string_view s, std::string (*plain)(std::string_view), Fn fn) {
    if (ascii(s)) return plain(s);
    const std::string valid = validUtf8(s);
    const Glib& g = glib();
    if (!g) return plain(valid);
    return perRun(valid, [&](const gchar* p, gssize n) { return fn(g, p, n); });
}

std::string unchanged(std::string_view s) {
    return std::string(s);
}

// Case folding for the comparison: GLib's where it is there, ASCII's where not.
std::string folded(std::string_view s) {
    return mapped(s, asciiLowered,
                  [](const Glib& g, const gchar* p, gssize n) { return g.casefold(p, n); });
}

} // namespace

std::string nfc(std::string_view s) {
    // ASCII is its own composed form.
    return mapped(s, unchanged, [](const Glib& g, const gchar* p, gssize n) {
        return g.normalize(p, n, G_NORMALIZE_NFC);
    });
}

std::string lower(std::string_view s) {
    return mapped(s, asciiLowered,
                  [](const Glib& g, const gchar* p, gssize n) { return g.strdown(p, n); });
}

std::string upperFirst(std::string_view s) {
    std::string valid = validUtf8(s);
    if (valid.empty()) return valid;
    if (static_cast<unsigned char>(valid[0]) < 0x80) {
        valid[0] = asciiUpper(valid[0]);
        return valid;
    }
    std::size_t first = 1;
    while (first < valid.size() && (static_cast<unsigned char>(valid[first]) & 0xC0) == 0x80)
        ++first;
    const Glib& g = glib();
    if (!g) return valid;
    return taken(g.strup(valid.data(), gssize(first))) + valid.substr(first);
}

bool startsCaseless(std::string_view s, std::string_view prefix) {
    return std::string_view(folded(s)).starts_with(folded(prefix));
}

namespace {

// Characters that change how the text around them shows without showing
// themselves: bidirectional controls (a name that reads "gpj.exe" backwards),
// line and paragraph separators, and the zero-width ones.
bool invisible(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C || c == 0x2028 || c == 0x2029 ||
           (c >= 0x200B && c <= 0x200D) || c == 0xFEFF || c == 0x2060;
}

// General category Cc: C0, DEL and C1.
bool control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The code point of the well-formed sequence at `p` and its length.
std::pair<char32_t, std::size_t> decode(const unsigned char* p) {
    if (p[0] < 0x80) return {p[0], 1};
    if (p[0] < 0xE0) return {char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F), 2};
    if (p[0] < 0xF0)
        return {char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F), 3};
    return {char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
                (p[3] & 0x3F),
            4};
}

} // namespace

std::string controlsReplaced(std::string_view s) {
    const std::string valid = validUtf8(s);
    std::string out;
    out.reserve(valid.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(valid.data());
    for (std::size_t i = 0; i < valid.size();) {
        const auto [c, n] = decode(bytes + i);
        if (control(c) || invisible(c))
            out += "\xEF\xBF\xBD";
        else
            out.append(valid, i, n);
        i += n;
    }
    return out;
}

} // namespace text
