#include "model/text.h"

#include "model/utf8.h"

#include <glib.h>

#include <memory>

namespace text {

namespace {

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

std::string taken(gchar* p) {
    const GText owned(p);
    return owned ? std::string(owned.get()) : std::string();
}

// `fn` over each run between NUL characters, which GLib would take as the
// end of the text; the NULs stay where they are.
template <class Fn> std::string perRun(std::string_view s, Fn fn) {
    const std::string valid = validUtf8(s);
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

} // namespace

std::string nfc(std::string_view s) {
    return perRun(s,
                  [](const gchar* p, gssize n) { return g_utf8_normalize(p, n, G_NORMALIZE_NFC); });
}

std::string lower(std::string_view s) {
    return perRun(s, [](const gchar* p, gssize n) { return g_utf8_strdown(p, n); });
}

std::string upperFirst(std::string_view s) {
    const std::string valid = validUtf8(s);
    if (valid.empty()) return valid;
    const char* rest = g_utf8_next_char(valid.data());
    const gssize first = rest - valid.data();
    return taken(g_utf8_strup(valid.data(), first)) + std::string(rest);
}

bool startsCaseless(std::string_view s, std::string_view prefix) {
    const auto fold = [](const gchar* p, gssize n) { return g_utf8_casefold(p, n); };
    return std::string_view(perRun(s, fold)).starts_with(perRun(prefix, fold));
}

namespace {

// Characters that change how the text around them shows without showing
// themselves: bidirectional controls (a name that reads "gpj.exe" backwards),
// line and paragraph separators, and the zero-width ones.
bool invisible(gunichar c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C || c == 0x2028 || c == 0x2029 ||
           (c >= 0x200B && c <= 0x200D) || c == 0xFEFF || c == 0x2060;
}

} // namespace

std::string controlsReplaced(std::string_view s) {
    const std::string valid = validUtf8(s);
    std::string out;
    out.reserve(valid.size());
    for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p)) {
        const char* next = g_utf8_next_char(p);
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_type(c) == G_UNICODE_CONTROL || invisible(c))
            out += "\xEF\xBF\xBD";
        else
            out.append(p, std::size_t(next - p));
    }
    return out;
}

} // namespace text
