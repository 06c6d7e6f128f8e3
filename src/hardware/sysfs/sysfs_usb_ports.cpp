// The sysfs registry's ports from the USB side, for machines whose Type-C
// class holds no port: each external connector is a root-hub port the
// firmware marks "hotplug", its USB 2 and USB 3 halves joined by "peer" or
// by one location shared across controllers. The halves are the host ports
// of the connector, so devices, link rates and volumes follow as on a
// Type-C port; there is no partner, cable, power, display or dock.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/sysfs/sysfs_util.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace reg {

using namespace sysfs_detail;

namespace {

// One root-hub port: its bus and number, directory, speed side and location.
struct RootPort {
    std::uint32_t bus = 0, number = 0;
    std::string name, path;
    bool superSpeed = false;
    std::string location; // "" when zero or unreadable
    std::optional<std::string> peer;
};

} // namespace

void SysfsRegistry::loadUsbSide() {
    loadUsb();
    const auto devices = dir(sysfs::UsbDevices);
    if (!devices) return;
    std::vector<RootPort> external;
    for (const auto& hub : usbListing_) {
        const auto bus = numbered(hub, sysfs::RootHubPrefix);
        if (!bus) continue;
        const auto hubDir = subdir(*devices, hub);
        const auto speed = busSpeed(*bus);
        if (!hubDir || !speed) continue;
        const auto iface =
            subdir(*hubDir, std::to_string(*bus) + std::string(sysfs::RootHubInterface));
        if (!iface) continue;
        for (const auto& name : list(*iface)) {
            const auto bp = rootPortName(name);
            if (!bp || bp->first != *bus) continue;
            const auto path = subdir(*iface, name);
            if (!path || read(*path, sysfs::ConnectType) != sysfs::Hotplug) continue;
            RootPort p{bp->first, bp->second, name, *path, *speed >= sysfs::SuperSpeedMbps, {}, {}};
            const auto loc = read(*path, sysfs::Location);
            const auto value = loc ? sysfs::parseHex(*loc) : std::nullopt;
            if (value && *value != 0) p.location = *loc;
            p.peer = subdir(*path, sysfs::Peer);
            external.push_back(std::move(p));
        }
    }

    // Join the halves: a peer link first, else the one port of the other
    // speed with the same location, when the location names only those two.
    std::map<std::pair<bool, std::string>, int> byLocation;
    for (const auto& p : external)
        if (!p.location.empty()) ++byLocation[{p.superSpeed, p.location}];
    std::vector<std::pair<int, int>> connectors; // (USB 2 half, USB 3 half), -1 for none
    std::vector<bool> taken(external.size());
    for (std::size_t i = 0; i < external.size(); ++i) {
        if (external[i].superSpeed || taken[i]) continue;
        int other = -1;
        for (std::size_t k = 0; k < external.size() && other < 0; ++k)
            if (external[k].superSpeed && !taken[k] && external[i].peer == external[k].path)
                other = int(k);
        const auto& loc = external[i].location;
        if (other < 0 && !loc.empty() && byLocation[{false, loc}] == 1 &&
            byLocation[{true, loc}] == 1)
            for (std::size_t k = 0; k < external.size() && other < 0; ++k)
                if (external[k].superSpeed && !taken[k] && external[k].location == loc)
                    other = int(k);
        taken[i] = true;
        if (other >= 0) taken[std::size_t(other)] = true;
        connectors.emplace_back(int(i), other);
    }
    for (std::size_t k = 0; k < external.size(); ++k)
        if (!taken[k]) connectors.emplace_back(-1, int(k));
    // Numbered by the USB 2 half's bus and port, the connectors with only a
    // USB 3 half after them: the same numbers whatever is plugged in.
    const auto key = [&](const std::pair<int, int>& c) {
        const RootPort& p = external[std::size_t(c.first >= 0 ? c.first : c.second)];
        return std::tuple(c.first < 0, p.bus, p.number);
    };
    std::sort(connectors.begin(), connectors.end(),
              [&](const auto& a, const auto& b) { return key(a) < key(b); });

    const auto usb4 = usb4Places();
    for (std::size_t n = 0; n < connectors.size(); ++n) {
        const auto [h2, h3] = connectors[n];
        const RootPort& first = external[std::size_t(h2 >= 0 ? h2 : h3)];
        const int id = add(Kind::Port, first.name, "usb-side:" + std::to_string(n + 1));
        Entry& e = entries_[id];
        e.port = std::uint32_t(n);
        e.usbSide = true;
        if (h2 >= 0) e.half2 = external[std::size_t(h2)].path;
        if (h3 >= 0) e.half3 = external[std::size_t(h3)].path;
        // A USB4 port at this connector's place proves USB-C, when no other
        // connector shares the place.
        const auto place = placeOf(id);
        if (place && usb4.count(*place)) {
            bool unique = true;
            for (std::size_t m = 0; m < connectors.size() && unique; ++m) {
                if (m == n) continue;
                const auto& [o2, o3] = connectors[m];
                for (int h : {o2, o3})
                    if (h >= 0 && physicalPlace(external[std::size_t(h)].path) == place)
                        unique = false;
            }
            entries_[id].usbC = unique;
        }
        ports_->push_back(id);
    }
    usbSide_ = !connectors.empty();
}

// The connector's place as the firmware describes it: panel, vertical and
// horizontal position, from either half.
std::optional<std::string> SysfsRegistry::physicalPlace(const std::string& path) {
    const auto loc = subdir(path, sysfs::PhysicalLocation);
    if (!loc) return std::nullopt;
    const auto panel = read(*loc, sysfs::Panel);
    const auto v = read(*loc, sysfs::VerticalPosition);
    const auto h = read(*loc, sysfs::HorizontalPosition);
    if (!panel || !v || !h || *panel == sysfs::Unknown) return std::nullopt;
    return *panel + "/" + *v + "/" + *h;
}

std::optional<std::string> SysfsRegistry::placeOf(int e) {
    for (const std::string* half : {&entries_[e].half2, &entries_[e].half3})
        if (!half->empty())
            if (auto p = physicalPlace(*half)) return p;
    return std::nullopt;
}

// The places of the USB4 ports of every host router ("<domain>-0").
std::set<std::string> SysfsRegistry::usb4Places() {
    std::set<std::string> out;
    const auto devices = dir(sysfs::ThunderboltDevices);
    if (!devices) return out;
    for (const auto& name : list(*devices)) {
        if (!name.ends_with("-0")) continue;
        const auto host = subdir(*devices, name);
        if (!host) continue;
        for (const auto& port : list(*host)) {
            if (!numbered(port, sysfs::Usb4PortPrefix)) continue;
            const auto path = subdir(*host, port);
            if (!path) continue;
            if (auto place = physicalPlace(*path)) out.insert(*place);
        }
    }
    return out;
}

} // namespace reg
