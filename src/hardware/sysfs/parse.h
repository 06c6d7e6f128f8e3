#pragma once
// Strict readers for sysfs attribute texts, and the natural name order the
// sysfs registry iterates in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sysfs {

// An optional "0x" followed by 1 to 8 hex digits and nothing else.
std::optional<std::uint32_t> parseHex(std::string_view s);

// A USB `speed` in Mb/s: digits with an optional decimal part ("1.5", "480"),
// at most 1000000 (1 Tb/s); a larger number is none.
std::optional<double> parseSpeed(std::string_view s);

// A decimal number of 1 to 9 digits ("0" to "999999999"), nothing else.
std::optional<std::uint32_t> parseDecimal(std::string_view s);

// A decimal number of 1 to 9 digits followed by exactly `unit` ("5000mV").
std::optional<std::uint32_t> parseUnit(std::string_view s, std::string_view unit);

// A USB4 router's link rate per lane, "20.0 Gb/s", in bits per second.
std::optional<double> parseLinkRate(std::string_view s);

// The bracketed choice of a sysfs list ("source [sink]" -> "sink").
std::optional<std::string_view> bracketed(std::string_view s);

// A USB `version` ("2.10", " 3.20" as the kernel pads it): major and two
// minor digits, as the BCD value of the device descriptor (0x0210, 0x0320).
std::optional<std::uint32_t> parseUsbVersion(std::string_view s);

// One line of a mountinfo file ("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 -
// ext3 /dev/root rw"): the device numbers, the mount point and the source,
// with the kernel's octal escapes ("\040" a space) undone. A mount point that
// was deleted loses the kernel's " (deleted)". None where the line lacks a
// field, its numbers are not numbers, or it contains a NUL byte.
struct MountLine {
    std::uint32_t major = 0, minor = 0;
    std::string target, source;
    bool operator==(const MountLine&) const = default;
};
std::optional<MountLine> parseMountinfoLine(std::string_view line);

// Natural order: digit runs compare by value, so "port2" < "port10" and
// "sdb2" < "sdb10". A total order (ties broken bytewise).
bool naturalLess(std::string_view a, std::string_view b);

} // namespace sysfs
