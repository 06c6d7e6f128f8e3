// A monitor's name from its EDID: the base block's display product name
// descriptors, else a name in a CTA-861 or DisplayID extension, else the
// manufacturer ID and product code.
#include "hardware/hardware.h"

#include <algorithm>
#include <cstdio>

namespace Hardware {

namespace {

using Bytes = reg::Bytes;

bool printable(std::uint8_t c) {
    return c >= 0x20 && c <= 0x7e;
}

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The text of one string field: it ends at the newline that terminates it or
// at the first byte that is not printable ASCII (NUL, CR, 0xFF, 0xA0 are all
// seen in real EDIDs as terminators or padding); spaces on either side go.
// `full` says whether every byte of the field was text.
struct Text {
    std::string text;
    bool full = false;
};

Text text(const Bytes& e, std::size_t from, std::size_t to) {
    Text t;
    std::size_t i = from;
    for (; i < to && printable(e[i]); ++i)
        t.text += char(e[i]);
    t.full = i == to;
    t.text = trimmed(std::move(t.text));
    return t;
}

// 18-byte display descriptors of tag 0xFC (Display Product Name): 00 00 at
// the start, the tag at byte 3, 13 bytes of text from byte 5. A name that
// fills all 13 bytes and is followed by more names goes on in them
// ("Nvidia Defaul" + "t Flat Panel").
std::string productName(const Bytes& e, const std::vector<std::size_t>& at) {
    std::vector<Text> names;
    for (std::size_t o : at) {
        if (o + 18 > e.size() || e[o] != 0 || e[o + 1] != 0 || e[o + 3] != 0xfc) continue;
        if (auto t = text(e, o + 5, o + 18); !t.text.empty()) names.push_back(std::move(t));
    }
    if (names.empty()) return {};
    if (!names.front().full) return names.front().text;
    std::string out;
    for (const auto& n : names)
        out += n.text;
    return out;
}

// CTA-861 extension (tag 0x02): byte 2 gives where the detailed timing
// descriptors start; they run in 18-byte steps up to the checksum byte.
std::string ctaName(const Bytes& e, std::size_t block) {
    const std::size_t d = e[block + 2];
    if (d < 4) return {};
    std::vector<std::size_t> at;
    for (std::size_t o = block + d; o + 18 <= block + 127; o += 18)
        at.push_back(o);
    return productName(e, at);
}

// DisplayID extension (tag 0x70): a section from byte 1 (version, payload
// size, product type, extension count) whose data blocks start at byte 5,
// each a tag, a revision and its payload's size. Product Identification
// (tag 0x00 in DisplayID 1.x, 0x20 in 2.x) holds vendor (3), product code
// (2), serial (4), week, year, then the product name's size and text.
std::string displayIdName(const Bytes& e, std::size_t block) {
    const std::size_t end = block + 5 + std::min<std::size_t>(e[block + 2], 121);
    for (std::size_t o = block + 5; o + 3 <= end;) {
        const std::uint8_t tag = e[o];
        const std::size_t size = e[o + 2];
        if (o + 3 + size > end) break;
        if ((tag == 0x00 || tag == 0x20) && size >= 12) {
            const std::size_t n = std::min<std::size_t>(e[o + 14], size - 12);
            if (auto t = text(e, o + 15, o + 15 + n); !t.text.empty()) return t.text;
        }
        o += 3 + size;
    }
    return {};
}

} // namespace

// VESA E-EDID 1.4: header at 0, manufacturer ID at 8 (three 5-bit letters,
// big-endian), product code at 10 (little-endian), display descriptors at
// 54, 72, 90, 108, checksum over each 128-byte block.
std::optional<std::string> edidName(const Bytes& e) {
    static constexpr std::uint8_t header[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    if (e.size() < 128 || !std::equal(std::begin(header), std::end(header), e.begin()))
        return std::nullopt;
    const auto sound = [&](std::size_t block) {
        std::uint8_t sum = 0;
        for (std::size_t i = block; i < block + 128; ++i)
            sum = std::uint8_t(sum + e[i]);
        return sum == 0;
    };
    if (!sound(0)) return std::nullopt;

    if (auto name = productName(e, {54, 72, 90, 108}); !name.empty()) return name;
    // Extension blocks that are whole and sound, in order.
    for (std::size_t block = 128; block + 128 <= e.size(); block += 128) {
        if (!sound(block)) continue;
        std::string name;
        if (e[block] == 0x02) name = ctaName(e, block);
        if (e[block] == 0x70) name = displayIdName(e, block);
        if (!name.empty()) return name;
    }

    const unsigned id = unsigned(e[8]) << 8 | e[9];
    std::string out;
    for (int shift : {10, 5, 0}) {
        const unsigned letter = (id >> shift) & 0x1f;
        if (letter < 1 || letter > 26) return std::nullopt;
        out += char('@' + letter);
    }
    char code[8];
    std::snprintf(code, sizeof code, " %04X", unsigned(e[10]) | unsigned(e[11]) << 8);
    return out + code;
}

} // namespace Hardware
