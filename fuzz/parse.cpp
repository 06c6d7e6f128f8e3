// The sysfs value readers against plain reference readings of the same rules:
// hex (optional "0x", 1 to 8 hex digits), speed (digits, optional decimal
// part), decimal (1 to 9 digits), UTF-8 repair, and the natural name order
// (a strict total order).

#include "hardware/sysfs/parse.h"
#include "model/utf8.h"

#include <cstdlib>
#include <string>

namespace {

// Only a nonempty text made wholly of characters from set passes, so "" fails and the references
// below refuse "0x" alone, "5." and ".5".
bool all(std::string_view s, const char* set) {
    return !s.empty() && s.find_first_not_of(set) == std::string_view::npos;
}

constexpr const char* Digits = "0123456789";
constexpr const char* HexDigits = "0123456789abcdefABCDEF";

// Reference hex reading: one lowercase "0x" prefix is dropped, then 1 to 8 hex digits. Eight
// digits always fit in 32 bits, so "0xffffffff" gives 4294967295 and "0x1ffffffff" is refused by
// its length.
std::optional<std::uint32_t> hex(std::string_view s) {
    if (s.starts_with("0x")) s.remove_prefix(2);
    if (s.size() > 8 || !all(s, HexDigits)) return std::nullopt;
    return std::uint32_t(std::strtoul(std::string(s).c_str(), nullptr, 16));
}

// Reference speed reading: digits before the first dot and, if a dot is there, digits after it; a
// second dot fails because "." is not a digit.
std::optional<double> speed(std::string_view s) {
    const auto dot = s.find('.');
    if (!all(s.substr(0, dot), Digits)) return std::nullopt;
    if (dot != std::string_view::npos && !all(s.substr(dot + 1), Digits)) return std::nullopt;
    const double v = std::strtod(std::string(s).c_str(), nullptr);
    // On overflow strtod returns infinity, so a run of several hundred digits is refused here
    // rather than read as an endless speed.
    if (v > 1.7976931348623157e308) return std::nullopt;
    return v;
}

// At most 9 digits keeps the value below 10^9, inside 32 bits.
std::optional<std::uint32_t> decimal(std::string_view s) {
    if (s.size() > 9 || !all(s, Digits)) return std::nullopt;
    return std::uint32_t(std::strtoul(std::string(s).c_str(), nullptr, 10));
}

// Well-formed UTF-8 by Unicode Table 3-7.
bool wellFormed(std::string_view s) {
    // The lead byte sets the sequence length and its payload bits; a stray continuation byte
    // (10xxxxxx) or an F8..FF byte matches no branch and fails.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80)
            len = 1, cp = c;
        else if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07;
        else
            return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Smallest code point each length may carry, which refuses overlong forms: C0 80 decodes
        // to 0, below 0x80.
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Code points above U+10FFFF (F4 90 80 80) and surrogates (ED A0 80) are refused too.
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    // Attributes are read with their trailing newline dropped.
    std::string_view s = whole;
    // Only one newline goes: "5\n\n" still ends in "\n" and must be refused by both readers.
    if (s.ends_with('\n')) s.remove_suffix(1);

    check(sysfs::parseHex(s) == hex(s));
    check(sysfs::parseDecimal(s) == decimal(s));
    const auto v = sysfs::parseSpeed(s), w = speed(s);
    // Values are compared only when both readers return one.
    check(v.has_value() == w.has_value() && (!v || *v == *w));

    // The repair gets the whole input, newline included; its output must be well-formed, and input
    // that already is must pass unchanged.
    const std::string repaired = text::validUtf8(whole);
    check(wellFormed(repaired));
    check(!wellFormed(whole) || repaired == whole);

    // Three slices, c taking what is left: size 7 gives a = [0,2), b = [2,4), c = [4,7).
    const std::string_view a = whole.substr(0, size / 3), b = whole.substr(size / 3, size / 3),
                           c = whole.substr(2 * (size / 3));
    using sysfs::naturalLess;
    // Irreflexive, asymmetric, total (only equal texts tie) and transitive, checked on the three
    // slices.
    check(!naturalLess(a, a));
    check(!(naturalLess(a, b) && naturalLess(b, a)));
    check(a == b || naturalLess(a, b) || naturalLess(b, a));
    check(!(naturalLess(a, b) && naturalLess(b, c)) || naturalLess(a, c));
    return 0;
}
