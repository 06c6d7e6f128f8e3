/*
 * Reads a registry number, stored as an integer or a double, as a signed 64-bit integer, a 32-bit
 * unsigned integer or a double.
 */
#include "hardware/registry.h"

#include <cmath>
#include <limits>

namespace reg {

std::int64_t Number::asInt() const {
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    const double d = std::get<double>(v);
    // Out-of-range and NaN doubles saturate instead of invoking undefined behaviour.
    if (std::isnan(d)) return 0;
    // 9.2233720368547758e18 is 2^63, the first double past the int64 range; casting it or anything
    // beyond would be undefined, so both ends clamp to the limits.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::uint32_t Number::asU32() const {
    // Only the low 32 bits are kept: 4294967297 reads as 1, and -1 as 4294967295.
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<std::uint32_t>(*i);
    return static_cast<std::uint32_t>(asInt());
}

double Number::asDouble() const {
    if (auto d = std::get_if<double>(&v)) return *d;
    return static_cast<double>(std::get<std::int64_t>(v));
}

} // namespace reg
