#pragma once
// Small helpers the sysfs registry's files share: path joining and the
// kernel's naming patterns for ports and USB devices. Internal to the backend.

#include "hardware/registry.h"
#include "hardware/sysfs/parse.h"
#include "hardware/sysfs/sysfs_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reg::sysfs_detail {

inline constexpr std::size_t attributeMax = 4096; // one sysfs page
inline constexpr int maxLinks = 40;               // as the kernel's own symlink limit

inline std::string join(std::string_view dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out += dir;
    if (!dir.empty()) out += '/';
    out += name;
    return out;
}

inline std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "<prefix><digits><suffix>" -> the number; nothing for any other shape.
inline std::optional<std::uint32_t> numbered(std::string_view name, std::string_view prefix,
                                             std::string_view suffix = {}) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        name.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    return sysfs::parseDecimal(
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// "usb<B>-port<P>" -> (B, P).
inline std::optional<std::pair<std::uint32_t, std::uint32_t>> rootPortName(std::string_view name) {
    if (!name.starts_with(sysfs::RootHubPrefix)) return std::nullopt;
    const auto dash = name.find(sysfs::RootPortInfix);
    if (dash == std::string_view::npos) return std::nullopt;
    const auto b = sysfs::parseDecimal(
        name.substr(sysfs::RootHubPrefix.size(), dash - sysfs::RootHubPrefix.size()));
    const auto p = sysfs::parseDecimal(name.substr(dash + sysfs::RootPortInfix.size()));
    if (!b || !p) return std::nullopt;
    return std::pair{*b, *p};
}

// A USB device name "<B>-<P>[.<P>...]" -> bus and the port path.
struct UsbName {
    std::uint32_t bus = 0;
    std::vector<std::uint32_t> ports;
};
inline std::optional<UsbName> usbName(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    UsbName u;
    const auto bus = sysfs::parseDecimal(name.substr(0, dash));
    if (!bus) return std::nullopt;
    u.bus = *bus;
    std::string_view rest = name.substr(dash + 1);
    while (true) {
        const auto dot = rest.find('.');
        const auto p = sysfs::parseDecimal(rest.substr(0, dot));
        if (!p) return std::nullopt;
        u.ports.push_back(*p);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return u;
}

inline Bytes littleEndian(std::uint32_t v) {
    return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                 std::uint8_t(v >> 24)};
}

// A bad mountinfo line is skipped; the rest of the table still counts.

} // namespace reg::sysfs_detail
