// A USB device's Binary Object Store as the kernel caches it: the 5-byte
// header (bLength 5, type 0x0F, wTotalLength, bNumDeviceCaps), then the
// device capabilities, each bLength, type 0x10, capability type. Little-endian.
#include "hardware/hardware.h"

namespace Hardware {

namespace {

constexpr std::uint8_t BosType = 0x0F;
constexpr std::uint8_t CapabilityType = 0x10;
constexpr std::uint8_t SuperSpeed = 0x03;
constexpr std::uint8_t SuperSpeedPlus = 0x0A;
constexpr std::size_t HeaderSize = 5;
constexpr std::size_t SuperSpeedSize = 10;
constexpr std::size_t SuperSpeedPlusSize = 12; // before its sublink speed attributes

std::uint32_t le(const reg::Bytes& b, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint32_t(b[at + i]) << (8 * i);
    return v;
}

// The lane rate of one SuperSpeedPlus sublink speed attribute in bits per
// second, counted only for a symmetric attribute of the SuperSpeedPlus
// protocol; 0 for any other.
double laneRate(std::uint32_t attr) {
    const std::uint32_t exponent = (attr >> 4) & 0x3;
    const bool asymmetric = (attr >> 6) & 0x1;
    const std::uint32_t protocol = (attr >> 14) & 0x3;
    const std::uint32_t mantissa = attr >> 16;
    if (asymmetric || protocol != 1) return 0;
    double rate = mantissa;
    for (std::uint32_t i = 0; i < exponent; ++i)
        rate *= 1000;
    return rate;
}

} // namespace

// The claimed top rate: 10 Gb/s from a symmetric SuperSpeedPlus lane of at
// least 10 Gb/s, else 5 Gb/s from the SuperSpeed capability's 5 Gb/s bit or
// any SuperSpeedPlus capability, else 480 Mb/s ("USB 2 only"). A lane count never raises the claim:
// no field of the store says the device drives two lanes.
std::optional<double> bosClaim(const reg::Bytes& bos) {
    if (bos.size() < HeaderSize || bos[0] != HeaderSize || bos[1] != BosType) return std::nullopt;
    const std::size_t total = le(bos, 2, 2);
    const std::size_t count = bos[4];
    if (total < HeaderSize || total > bos.size()) return std::nullopt;

    bool superSpeed = false, tenGig = false;
    std::size_t at = HeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        if (total - at < 3) return std::nullopt;
        const std::size_t length = bos[at];
        if (length < 3 || length > total - at) return std::nullopt;
        // The kernel keeps descriptors of another type in the store and skips them.
        const std::uint8_t type = bos[at + 1] == CapabilityType ? bos[at + 2] : 0;
        if (type == SuperSpeed) {
            if (length < SuperSpeedSize) return std::nullopt;
            if (le(bos, at + 4, 2) & 0x0008) superSpeed = true;
        } else if (type == SuperSpeedPlus) {
            if (length < SuperSpeedPlusSize + 4) return std::nullopt;
            const std::size_t attrs = (le(bos, at + 4, 4) & 0x1F) + 1;
            if (length < SuperSpeedPlusSize + 4 * attrs) return std::nullopt;
            // SuperSpeedPlus devices do SuperSpeed too.
            superSpeed = true;
            for (std::size_t k = 0; k < attrs; ++k)
                if (laneRate(le(bos, at + SuperSpeedPlusSize + 4 * k, 4)) >= 10e9) tenGig = true;
        }
        at += length;
    }
    if (at != total) return std::nullopt;
    if (tenGig) return 10e9;
    if (superSpeed) return 5e9;
    return 480e6;
}

} // namespace Hardware
