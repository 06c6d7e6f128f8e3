// The sysfs registry's USB4 / Thunderbolt routers: the router right behind a
// Type-C port's USB4 port ("<domain>-<adapter hex>" beside the host router
// "<domain>-0"), presented as "IOThunderboltSwitch" with its names and link.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"
#include "model/utf8.h"

#include <algorithm>
#include <cstdio>

namespace reg {

using namespace sysfs_detail;

namespace {

// Names from the device ROM are shown; control characters make them absent.
std::optional<std::string> printable(const std::optional<std::string>& s) {
    // A missing or empty name counts as absent, the same as one with control characters.
    if (!s || s->empty()) return std::nullopt;
    // Bytes below 0x20 and DEL (0x7f) reject the whole name; bytes from 0x80 up pass this test and
    // are left to text::validUtf8.
    if (std::any_of(s->begin(), s->end(),
                    [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }))
        return std::nullopt;
    return text::validUtf8(*s);
}

} // namespace

void SysfsRegistry::loadRouters() {
    // routers_ is engaged on the first call, even when nothing is found, so later calls return at
    // once.
    if (routers_) return;
    routers_.emplace();
    // loadTypec must run first: it engages ports_, which the loop below dereferences.
    loadTypec();
    const auto devices = dir(sysfs::ThunderboltDevices);
    // With no Thunderbolt devices folder, routers_ stays engaged but empty.
    if (!devices) return;
    for (int p : *ports_) {
        for (const auto& name : listing(p)) {
            // Only entries named Usb4PortPrefix followed by a number count; that number is the
            // adapter.
            const auto adapter = numbered(name, sysfs::Usb4PortPrefix);
            if (!adapter) continue;
            const auto usb4 = subdir(entries_[p].path, name);
            if (!usb4) continue;
            const auto link = read(*usb4, sysfs::Usb4Link);
            // An unreadable link, or one that reads neither USB4 nor TBT, gives no router.
            if (link != sysfs::Usb4LinkUsb4 && link != sysfs::Usb4LinkTbt) continue;
            // The host router "<domain>-0" holds the USB4 port.
            const std::string host(baseName(std::string_view(*usb4).substr(0, usb4->rfind('/'))));
            const auto dash = host.find('-');
            // Everything from the first dash must be exactly "-0": "0-0" gives domain "0", while
            // "0-1" or "0-0-1" is skipped.
            if (dash == std::string::npos || host.substr(dash) != "-0") continue;
            char route[16];
            // The adapter is written in lowercase hex, so adapter 10 on domain "0" gives router
            // "0-a".
            std::snprintf(route, sizeof route, "-%x", unsigned(*adapter));
            const std::string router = host.substr(0, dash) + route;
            const auto path = subdir(*devices, router);
            if (!path) continue;
            const int before = int(entries_.size());
            const int id = add(Kind::Router, router, *path);
            // An id below the old size means the directory is already an entry, so the router is
            // not listed twice.
            if (id < before) continue;
            // The router takes its Type-C port's number, which ParentPortNumber reports plus one.
            entries_[id].port = entries_[p].port;
            routers_->push_back(id);
        }
    }
}

std::optional<Value> SysfsRegistry::routerProperty(int e, std::string_view key) {
    const Entry& en = entries_[e];
    // Port 0 is reported as 1.
    if (key == names::ParentPortNumber) return Value::integer(std::int64_t(en.port) + 1);
    if (key == names::Authorized) {
        // Only a domain that asks for a user's approval makes a router wait
        // for one; the domain is the nearest "domain<N>" above the router.
        const auto auth = read(en.path, sysfs::Authorized);
        // Only "0", "1" or "2" are accepted; any other text, or an unreadable file, makes the
        // property absent.
        if (!auth || (*auth != "0" && *auth != "1" && *auth != "2")) return std::nullopt;
        if (*auth != "0") return Value(true);
        std::string_view up = en.path;
        // Each pass drops the last path component, so ".../domain0/0-0/0-1" tries
        // ".../domain0/0-0", then ".../domain0", which matches.
        while (!up.empty()) {
            const auto slash = up.rfind('/');
            up = slash == std::string_view::npos ? std::string_view() : up.substr(0, slash);
            if (!numbered(baseName(up), sysfs::DomainPrefix)) continue;
            const auto security = read(std::string(up), sysfs::Security);
            // Only the user or secure levels leave an unapproved router unauthorized; any other
            // level, or an unreadable file, counts as authorized.
            return Value(!(security == sysfs::SecurityUser || security == sysfs::SecuritySecure));
        }
        // A path with no domain folder above it counts as authorized.
        return Value(true);
    }
    if (key == names::UniqueId) {
        const auto s = printable(read(en.path, sysfs::UniqueId));
        if (!s) return std::nullopt;
        return Value(*s);
    }
    if (key == names::VendorName || key == names::DeviceName) {
        const auto s = printable(
            read(en.path, key == names::VendorName ? sysfs::VendorName : sysfs::DeviceName));
        if (!s) return std::nullopt;
        return Value(*s);
    }
    // The slower direction counts on an asymmetric link.
    const auto rate =
        [&](std::string_view speedFile,
            std::string_view lanesFile) -> std::optional<std::pair<double, std::uint32_t>> {
        const auto speed = read(en.path, speedFile);
        const auto lanes = read(en.path, lanesFile);
        const auto bps = speed ? sysfs::parseLinkRate(*speed) : std::nullopt;
        const auto n = lanes ? sysfs::parseDecimal(*lanes) : std::nullopt;
        // The lane count must be 1 to 4; either file missing or unparsable leaves that direction
        // unknown.
        if (!bps || !n || *n == 0 || *n > 4) return std::nullopt;
        return std::pair{*bps, *n};
    };
    const auto rx = rate(sysfs::RxSpeed, sysfs::RxLanes);
    const auto tx = rate(sysfs::TxSpeed, sysfs::TxLanes);
    // With one direction readable, that one is used; with both, the smaller speed×lanes wins, and
    // on a tie rx is kept. For example, rx 20 on 2 lanes (40) against tx 10 on 2 lanes (20) picks
    // tx.
    std::optional<std::pair<double, std::uint32_t>> link = rx ? rx : tx;
    if (rx && tx && tx->first * tx->second < rx->first * rx->second) link = tx;
    // With neither direction readable, both link keys are absent.
    if (!link) return std::nullopt;
    if (key == names::LinkSpeed) return Value::real(link->first);
    if (key == names::LinkLanes) return Value::integer(link->second);
    // Any other key ends here, after the speed and lane files have been read.
    return std::nullopt;
}

} // namespace reg
