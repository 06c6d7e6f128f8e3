// Decoders for what a port's partner tells beyond data: USB PD source
// capabilities and a monitor's EDID name.
#include "hardware/hardware.h"

#include <cstdio>

namespace Hardware {

// USB Power Delivery 3.1, Tables 6-9 (Fixed Supply PDO - Source), 6-11
// (Variable Supply), 6-12 (Battery Supply) and 6-13 (SPR Programmable Power
// Supply APDO). Bits 31..30 select the type; an APDO's bits 29..28 its kind.
std::optional<Supply> pdo(std::uint32_t w) {
    const auto bits = [w](int hi, int lo) { return (w >> lo) & ((1u << (hi - lo + 1)) - 1); };
    Supply s;
    switch (w >> 30) {
    case 0: // fixed: voltage in 50 mV, current in 10 mA
        s.volts = bits(19, 10) * 0.05;
        s.amps = bits(9, 0) * 0.01;
        s.watts = s.volts * s.amps;
        break;
    case 2: // variable: top voltage in 50 mV, current in 10 mA
        s.volts = bits(29, 20) * 0.05;
        s.amps = bits(9, 0) * 0.01;
        s.watts = s.volts * s.amps;
        break;
    case 1: // battery: top voltage in 50 mV, power in 250 mW
        s.volts = bits(29, 20) * 0.05;
        s.watts = bits(9, 0) * 0.25;
        s.amps = s.volts > 0 ? s.watts / s.volts : 0;
        break;
    default: // augmented: only SPR PPS, top voltage in 100 mV, current in 50 mA
        if (bits(29, 28) != 0) return std::nullopt;
        s.volts = bits(24, 17) * 0.1;
        s.amps = bits(6, 0) * 0.05;
        s.watts = s.volts * s.amps;
    }
    if (!(s.watts > 0)) return std::nullopt;
    return s;
}

std::optional<Supply> topOffer(const std::vector<reg::Bytes>& words) {
    std::optional<Supply> best;
    for (const auto& b : words) {
        if (b.size() != 4) continue;
        const std::uint32_t w = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        const auto s = pdo(w);
        if (s && (!best || s->watts > best->watts)) best = s;
    }
    return best;
}

// VESA E-EDID 1.4 base block: header at 0, manufacturer ID at 8 (three
// 5-bit letters, big-endian), product code at 10 (little-endian), display
// descriptors at 54, 72, 90, 108 (tag 0xFC: product name, 13 bytes of text
// ended by 0x0A and padded with spaces), checksum over all 128 bytes.
std::optional<std::string> edidName(const reg::Bytes& e) {
    static constexpr std::uint8_t header[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    if (e.size() < 128 || !std::equal(std::begin(header), std::end(header), e.begin()))
        return std::nullopt;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i)
        sum = std::uint8_t(sum + e[i]);
    if (sum != 0) return std::nullopt;

    for (std::size_t o : {54, 72, 90, 108}) {
        if (e[o] != 0 || e[o + 1] != 0 || e[o + 3] != 0xfc) continue;
        std::string name;
        bool clean = true;
        for (std::size_t i = o + 5; i < o + 18 && e[i] != 0x0a; ++i) {
            if (e[i] < 0x20 || e[i] > 0x7e) clean = false;
            name += char(e[i]);
        }
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        // A name with control or non-ASCII bytes is not shown; the ID below is.
        if (clean && !name.empty()) return name;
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
