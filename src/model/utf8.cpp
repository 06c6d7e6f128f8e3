#include "model/utf8.h"

namespace text {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `s`, or the
// negated length of its maximal ill-formed subpart (at least 1), following
// the Unicode table of well-formed byte sequences (no overlong forms, no
// surrogates, nothing above U+10FFFF).
int sequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    int n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < n; ++i) {
        if (std::size_t(i) >= s.size()) return -i;
        const unsigned char t = b(std::size_t(i));
        const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (t < l || t > h) return -i;
    }
    return n;
}

} // namespace

std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const int n = sequence(s);
        if (n > 0) {
            out.append(s.substr(0, std::size_t(n)));
            s.remove_prefix(std::size_t(n));
        } else {
            out.append(replacement);
            s.remove_prefix(std::size_t(-n));
        }
    }
    return out;
}

} // namespace text
