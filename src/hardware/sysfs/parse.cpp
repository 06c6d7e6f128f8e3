/*
 * Parses the short text values that sysfs and the mount table give: hex, decimal and BCD numbers,
 * speeds and link rates, bracketed choices and mountinfo lines. Every parser returns nullopt
 * rather than a partial value on malformed input. naturalLess orders names with embedded numbers
 * by value, so port2 sorts before port10. The mountinfo parser splits on blanks, skips the
 * optional fields up to a lone "-", and undoes the octal escapes in the mount point and source.
 */
#include "hardware/sysfs/parse.h"

#include <charconv>
#include <cmath>

namespace sysfs {

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digit runs compare by numeric value, other bytes as unsigned bytes. For "a007" against "a7", the
// leading zeros are skipped, the runs are equal, and the final bytewise compare puts "a007" first.
int naturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0')
                ++si;
            while (sj < b.size() && b[sj] == '0')
                ++sj;
            std::size_t ei = si, ej = sj;
            while (ei < a.size() && digit(a[ei]))
                ++ei;
            while (ej < b.size() && digit(b[ej]))
                ++ej;
            // Without leading zeros, the longer run is the larger number.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            // Both runs now have the same length, so comparing the digits byte by byte is a
            // numeric comparison, and runs of any length never overflow.
            if (int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj))) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
            if (x != y) return x < y ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    const int c = a.compare(b); // "01" and "1": equal by value, ordered bytewise
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

std::optional<std::uint32_t> parseHex(std::string_view s) {
    // Only a lowercase "0x" prefix is stripped, and at most 8 hex digits may follow, so the value
    // fits 32 bits; "0x" alone or "0X1f" gives nullopt.
    if (s.starts_with("0x")) s.remove_prefix(2);
    if (s.empty() || s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        const int h = hexValue(c);
        if (h < 0) return std::nullopt;
        v = v << 4 | std::uint32_t(h);
    }
    return v;
}

// Only digits with an optional fraction pass, such as "480" or "5000.5"; a sign, an exponent, a
// lone or trailing dot, or trailing text is refused before from_chars runs.
std::optional<double> parseSpeed(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && digit(s[i]))
        ++i;
    if (i == 0) return std::nullopt;
    if (i < s.size()) {
        if (s[i] != '.') return std::nullopt;
        std::size_t j = i + 1;
        while (j < s.size() && digit(s[j]))
            ++j;
        if (j == i + 1 || j != s.size()) return std::nullopt;
    }
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // No link comes near 1 Tb/s (USB4 tops out at 80 Gb/s): a larger figure
    // is no speed, however many digits it has.
    constexpr double maxMbs = 1e6;
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v > maxMbs)
        return std::nullopt;
    return v;
}

// Each digit becomes one nibble, with one or two major digits and exactly two minor digits: "3.20"
// gives 0x320 and " 10.00" gives 0x1000.
std::optional<std::uint32_t> parseUsbVersion(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    const auto dot = s.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 2 || s.size() != dot + 3)
        return std::nullopt;
    std::uint32_t bcd = 0;
    for (char c : s.substr(0, dot)) {
        if (c < '0' || c > '9') return std::nullopt;
        bcd = bcd << 4 | std::uint32_t(c - '0');
    }
    for (char c : s.substr(dot + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        bcd = bcd << 4 | std::uint32_t(c - '0');
    }
    return bcd;
}

// At most nine digits, so 999999999 is the largest value and v * 10 never overflows 32 bits;
// signs, blanks and empty text give nullopt.
std::optional<std::uint32_t> parseDecimal(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        if (!digit(c)) return std::nullopt;
        v = v * 10 + std::uint32_t(c - '0');
    }
    return v;
}

bool naturalLess(std::string_view a, std::string_view b) {
    return naturalCompare(a, b) < 0;
}

std::optional<std::uint32_t> parseUnit(std::string_view s, std::string_view unit) {
    // The text before the unit must be digits only: ("15000mV", "mV") gives 15000, while "15000
    // mV" gives nullopt.
    if (unit.empty() || !s.ends_with(unit)) return std::nullopt;
    return parseDecimal(s.substr(0, s.size() - unit.size()));
}

// Only a " Gb/s" suffix is accepted: "20.0 Gb/s" gives 2e10 bits per second, while zero and values
// above 1000 give nullopt.
std::optional<double> parseLinkRate(std::string_view s) {
    constexpr std::string_view unit = " Gb/s";
    if (!s.ends_with(unit)) return std::nullopt;
    const auto gbs = parseSpeed(s.substr(0, s.size() - unit.size()));
    // No USB4 lane runs faster than 80 Gb/s; a larger figure is garbage.
    if (!gbs || !(*gbs > 0) || *gbs > 1000) return std::nullopt;
    return *gbs * 1e9;
}

// The text between the first '[' and the first ']': "source [sink]" gives "sink"; a missing
// bracket, an empty pair or a ']' before the '[' gives nullopt.
std::optional<std::string_view> bracketed(std::string_view s) {
    const auto open = s.find('[');
    const auto close = s.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1)
        return std::nullopt;
    return s.substr(open + 1, close - open - 1);
}

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The next blank-separated word of `s`, taken off its front.
std::optional<std::string_view> word(std::string_view& s) {
    std::size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    std::size_t j = i;
    while (j < s.size() && !blank(s[j]))
        ++j;
    // Only blanks or nothing remain, and `s` is left as it was.
    if (i == j) return std::nullopt;
    const std::string_view w = s.substr(i, j - i);
    s.remove_prefix(j);
    return w;
}

bool octal(char c) {
    return c >= '0' && c <= '7';
}

// "\ooo" is the byte with that octal value; any other backslash stays. The
// text ends at a byte 0, as a C string would.
std::string unescaped(std::string_view w) {
    std::string out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size();) {
        // Only a backslash followed by three octal digits is an escape, as in \040 for a blank in
        // a mount point; any other backslash is copied as it stands.
        if (w[i] == '\\' && i + 3 < w.size() && octal(w[i + 1]) && octal(w[i + 2]) &&
            octal(w[i + 3])) {
            const char c =
                char(((w[i + 1] - '0') << 6) | ((w[i + 2] - '0') << 3) | (w[i + 3] - '0'));
            if (c == '\0') break;
            out += c;
            i += 4;
        } else {
            out += w[i++];
        }
    }
    return out;
}

} // namespace

std::optional<MountLine> parseMountinfoLine(std::string_view line) {
    // A byte 0 anywhere rejects the whole line, because C strings made from its fields would stop
    // there.
    if (line.find('\0') != std::string_view::npos) return std::nullopt;
    // The first six fields in order: mount id, parent id, major:minor, root, mount point and mount
    // options; only the ids and the device numbers are checked as numbers.
    const auto id = word(line), parent = word(line), numbers = word(line);
    const auto root = word(line), target = word(line), options = word(line);
    if (!id || !parseDecimal(*id) || !parent || !parseDecimal(*parent) || !numbers || !root ||
        !target || !options)
        return std::nullopt;
    const auto colon = numbers->find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto major = parseDecimal(numbers->substr(0, colon));
    const auto minor = parseDecimal(numbers->substr(colon + 1));
    if (!major || !minor) return std::nullopt;
    // Optional fields ("shared:1", "master:2") up to a lone "-".
    std::optional<std::string_view> w;
    // Optional fields are skipped; if the words run out before a lone "-", the line is invalid.
    while ((w = word(line)) && *w != "-") {
    }
    if (!w) return std::nullopt;
    // After the separator come the filesystem type and the mount source; only the source is kept,
    // but the type must be present.
    const auto type = word(line), source = word(line);
    if (!type || !source) return std::nullopt;
    MountLine out{*major, *minor, unescaped(*target), unescaped(*source)};
    constexpr std::string_view deleted = " (deleted)";
    // A target that ends with " (deleted)" loses that suffix, unless the suffix is the whole
    // target.
    if (out.target.size() > deleted.size() && out.target.ends_with(deleted))
        out.target.resize(out.target.size() - deleted.size());
    return out;
}

} // namespace sysfs
