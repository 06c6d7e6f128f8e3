// Decoders for what a port's partner tells beyond data: USB PD source
// capabilities (a monitor's EDID name is in edid.cpp).
#include "hardware/hardware.h"

namespace Hardware {

// USB Power Delivery 3.2, Tables 6-9 (Fixed Supply PDO - Source, also the
// EPR voltages 28, 36 and 48 V), 6-11 (Variable Supply), 6-12 (Battery
// Supply) and the augmented objects: SPR Programmable Power Supply, EPR
// Adjustable Voltage Supply and SPR Adjustable Voltage Supply. Bits 31..30
// select the type; an APDO's bits 29..28 its kind.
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
    default:
        switch (bits(29, 28)) {
        case 0: // SPR PPS: top voltage in 100 mV, current in 50 mA
            s.volts = bits(24, 17) * 0.1;
            s.amps = bits(6, 0) * 0.05;
            s.watts = s.volts * s.amps;
            break;
        case 1: // EPR AVS: top voltage in 100 mV, its power (PDP) in whole watts
            s.volts = bits(25, 17) * 0.1;
            s.watts = bits(7, 0);
            s.amps = s.volts > 0 ? s.watts / s.volts : 0;
            if (!(s.amps > 0)) return std::nullopt;
            break;
        case 2: { // SPR AVS: current up to 15 V and from 15 to 20 V, in 10 mA
            const double to15 = bits(19, 10) * 0.01, to20 = bits(9, 0) * 0.01;
            s = to20 > 0 ? Supply{20, to20, 20 * to20} : Supply{15, to15, 15 * to15};
            break;
        }
        default:
            return std::nullopt;
        }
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

} // namespace Hardware
