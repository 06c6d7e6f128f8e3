// The sysfs registry's Type-C side: ports ("IOPort") from sys/class/typec,
// their partners, active transports, ACPI position, and the cable plugs
// whose identity the kernel registered.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"
#include "model/utf8.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace reg {

using namespace sysfs_detail;

void SysfsRegistry::loadTypec() {
    // ports_ and cables_ are engaged before any scanning, so a second call returns at once.
    if (ports_) return;
    ports_.emplace();
    cables_.emplace();
    const auto cls = dir(sysfs::TypecClass);
    // With no Type-C class folder, the ports come from loadUsbSide instead.
    if (!cls) return loadUsbSide();
    // typecNames_ is kept for partner(), which binary-searches it with sysfs::naturalLess; that
    // needs list to return names in that order.
    typecNames_ = list(*cls);
    for (const auto& name : typecNames_) {
        const auto port = numbered(name, sysfs::PortPrefix);
        const auto cable = numbered(name, sysfs::PortPrefix, sysfs::CableSuffix);
        // A name must parse as a port, or as a port number with CableSuffix after it; every other
        // entry is skipped.
        if (!port && !cable) continue;
        const auto path = subdir(*cls, name);
        // Only a port's (or cable's) own device folder, which the kernel's
        // class link names after it: a link to ".", ".." or "/" is no port.
        if (!path || baseName(*path) != name) continue;
        // A cable is a registry entry only once its identity directory exists.
        if (cable && !subdir(*path, sysfs::Identity)) continue;
        const int before = int(entries_.size());
        const int id = add(port ? Kind::Port : Kind::Cable, name, *path);
        // add returns an existing id when the directory was already registered.
        if (id < before) continue; // the same directory under another name
        // A cable takes the number of the port it belongs to.
        entries_[id].port = port ? *port : *cable;
        (port ? *ports_ : *cables_).push_back(id);
    }
    // A Type-C class that holds no ports also falls back to the USB side.
    if (ports_->empty()) loadUsbSide();
}

std::optional<Value> SysfsRegistry::portProperty(int e, std::string_view key) {
    // n is zero-based; Description and PortNumber add one.
    const std::uint32_t n = entries_[e].port;
    if (entries_[e].usbSide) {
        if (key == names::PortSource) return Value(std::string(names::SourceUsb));
        if (key == names::ConnectorShape)
            return Value(std::string(entries_[e].usbC ? names::UsbC : names::ShapeUnknown));
        if (key == names::ConnectionActive || key == names::ConnectionUUID) {
            // The devices on its halves, made anew for every connection.
            std::string uuid;
            // Each half that has a device contributes "inode-sec.nsec" of that device's entry,
            // joined by "+": inode 0x1f with change time 12 s 5 ns gives "1f-12.000000005".
            for (const std::string* half : {&entries_[e].half2, &entries_[e].half3}) {
                if (half->empty()) continue;
                const auto device = subdir(*half, sysfs::Device);
                if (!device) continue;
                struct stat st;
                const auto [fd, name] = at(*device);
                // A half whose entry cannot be stat'ed adds nothing, so ConnectionActive is true
                // only if at least one half's device could be stat'ed.
                if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                char buf[80];
                std::snprintf(buf, sizeof buf, "%s%llx-%lld.%09ld", uuid.empty() ? "" : "+",
                              static_cast<unsigned long long>(st.st_ino),
                              static_cast<long long>(st.st_ctim.tv_sec),
                              static_cast<long>(st.st_ctim.tv_nsec));
                uuid += buf;
            }
            if (key == names::ConnectionActive) return Value(!uuid.empty());
            return Value(uuid);
        }
        if (key == names::PortLocation) {
            // half2 is tried before half3; the first one with a known position wins.
            for (const std::string* half : {&entries_[e].half2, &entries_[e].half3})
                if (!half->empty())
                    if (const auto pos = position(*half))
                        return Value(Bytes(pos->begin(), pos->end()));
            return std::nullopt;
        }
        // The rest as for a Type-C port; it has no partner, power or modes.
        if (key != names::Description && key != names::PortNumber &&
            key != names::TransportsActive && key != names::SuperSpeedSide)
            return std::nullopt;
    }
    if (key == names::Description)
        return Value(std::string(names::PortPrefix) + std::to_string(n + 1));
    if (key == names::PortNumber) return Value::integer(std::int64_t(n) + 1);
    if (key == names::ConnectionActive) return Value(partner(e).has_value());
    if (key == names::ConnectionUUID) {
        const auto p = partner(e);
        // With no partner the UUID is an empty string, not absent.
        if (!p) return Value(std::string());
        // The partner directory is made anew for every connection: its inode
        // and change time tell one registration from the next.
        struct stat st;
        const auto [fd, name] = at(*p);
        // A failed stat also gives an empty string.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Value(std::string());
        char buf[80];
        std::snprintf(
            buf, sizeof buf, "%llx-%lld.%09ld", static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
        return Value(std::string(buf));
    }
    if (key == names::TransportsActive) return Value(transports(e));
    if (key == names::SuperSpeedSide) {
        const auto side = superSpeedSide(e);
        if (!side) return std::nullopt;
        return Value(*side);
    }
    if (key == names::DisplayPortOnly) return Value(displayPortOnly(e));
    if (key == names::PortModes) {
        auto modes = portModes(e);
        // A port with no readable modes reports the key as absent, not as an empty list.
        if (modes.empty()) return std::nullopt;
        return Value(std::move(modes));
    }
    if (key == names::Usb4Port) {
        // The key is true when any usb4 port subdirectory exists; otherwise it is absent, never
        // false.
        for (const auto& name : listing(e))
            if (numbered(name, sysfs::Usb4PortPrefix) && subdir(entries_[e].path, name))
                return Value(true);
        return std::nullopt;
    }
    // This counts every DisplayPort mode of the partner, whether it is entered or not.
    if (key == names::DisplayPortOffered) return Value(!displayPortModes(e).empty());
    if (key == names::HotPlugDetect) {
        // The first active mode whose hpd reads "0" or "1" decides; any other value moves on to
        // the next mode, and if none decides the key is absent.
        for (const auto& mode : displayPortModes(e)) {
            if (read(mode, sysfs::Active) != sysfs::Yes) continue;
            const auto dp = subdir(mode, sysfs::DisplayPortDir);
            const auto hpd = dp ? read(*dp, sysfs::Hpd) : std::nullopt;
            if (hpd == "1") return Value(true);
            if (hpd == "0") return Value(false);
        }
        return std::nullopt;
    }
    if (key == names::PortLocation) {
        const auto pos = position(e);
        if (!pos) return std::nullopt;
        return Value(Bytes(pos->begin(), pos->end()));
    }
    // Every remaining key is answered by portPowerProperty.
    return portPowerProperty(e, key);
}

// The root hub's speed in Mb/s: what its bus can do at most.
std::optional<double> SysfsRegistry::busSpeed(std::uint32_t bus) {
    // The result is cached per bus, a failed read included, so each root hub is read at most once.
    auto [slot, fresh] = hubSpeeds_.try_emplace(bus);
    if (fresh) {
        const auto hub =
            dir(join(sysfs::UsbDevices, std::string(sysfs::RootHubPrefix) + std::to_string(bus)));
        const auto text = hub ? read(*hub, sysfs::Speed) : std::nullopt;
        slot->second = text ? sysfs::parseSpeed(*text) : std::nullopt;
    }
    return slot->second;
}

// Whether a USB port on a SuperSpeed bus is tied to the connector; nothing
// when no USB port is tied to it at all.
std::optional<bool> SysfsRegistry::superSpeedSide(int e) {
    loadHostPorts();
    std::optional<bool> out;
    for (int h : *hostPorts_) {
        if (entries_[h].port != entries_[e].port) continue;
        const auto speed = busSpeed(entries_[h].bus);
        if (!speed) continue;
        // Host ports with an unknown bus speed are ignored. The first known speed sets false, and
        // any speed at or above SuperSpeedMbps makes the result true; if every speed is unknown,
        // the result stays empty.
        out = out.value_or(false) || *speed >= sysfs::SuperSpeedMbps;
    }
    return out;
}

// The SVIDs of the port's own alternate modes ("portN.M"), as "%04x".
std::vector<std::string> SysfsRegistry::portModes(int e) {
    std::vector<std::string> out;
    const std::string prefix = entries_[e].name + ".";
    for (const auto& name : listing(e)) {
        // Only "<name>.<decimal>" folders match, so for "port0" the folder "port0.1" counts but
        // "port0-partner" does not.
        if (!name.starts_with(prefix) || !sysfs::parseDecimal(name.substr(prefix.size()))) continue;
        const auto mode = subdir(entries_[e].path, name);
        const auto svid = mode ? read(*mode, sysfs::Svid) : std::nullopt;
        // The SVID must be exactly four characters and parse as hex; it is printed zero-padded in
        // lowercase.
        const auto v = svid && svid->size() == 4 ? sysfs::parseHex(*svid) : std::nullopt;
        if (!v) continue;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x", unsigned(*v & 0xFFFF));
        out.emplace_back(buf);
    }
    return out;
}

// The directories of the partner's DisplayPort modes, entered or not.
std::vector<std::string> SysfsRegistry::displayPortModes(int e) {
    std::vector<std::string> out;
    const auto p = partner(e);
    if (!p) return out;
    const std::string prefix = entries_[e].name + std::string(sysfs::PartnerSuffix) + ".";
    for (const auto& name : list(*p)) {
        if (!name.starts_with(prefix)) continue;
        const auto mode = subdir(*p, name);
        if (!mode) continue;
        const auto svid = read(*mode, sysfs::Svid);
        // The SVID is compared by value with DisplayPortSvid, both parsed the same way.
        if (!svid || svid->size() != 4 ||
            sysfs::parseHex(*svid) != sysfs::parseHex(sysfs::DisplayPortSvid))
            continue;
        out.push_back(*mode);
    }
    return out;
}

// An active DisplayPort mode whose pin assignment in force is C or E.
bool SysfsRegistry::displayPortOnly(int e) {
    const auto p = partner(e);
    if (!p) return false;
    const std::string prefix = entries_[e].name + std::string(sysfs::PartnerSuffix) + ".";
    for (const auto& name : list(*p)) {
        if (!name.starts_with(prefix)) continue;
        const auto mode = subdir(*p, name);
        if (!mode || read(*mode, sysfs::Active) != sysfs::Yes) continue;
        const auto svid = read(*mode, sysfs::Svid);
        if (!svid || svid->size() != 4 ||
            sysfs::parseHex(*svid) != sysfs::parseHex(sysfs::DisplayPortSvid))
            continue;
        const auto dp = subdir(*mode, sysfs::DisplayPortDir);
        const auto pins = dp ? read(*dp, sysfs::PinAssignment) : std::nullopt;
        if (!pins) continue;
        const auto open = pins->find('[');
        // The first '[' must have exactly one character before its ']': "C [D]" yields 'D', while
        // "[CD]" or a missing bracket skips the mode.
        if (open == std::string::npos || open + 2 >= pins->size() || (*pins)[open + 2] != ']')
            continue;
        if (sysfs::DisplayPortOnlyPins.find((*pins)[open + 1]) != std::string_view::npos)
            return true;
    }
    return false;
}

std::optional<std::string> SysfsRegistry::partner(int e) {
    // The lookup runs once per entry; the result is cached, including the case where no partner
    // was found.
    if (!entries_[e].partner) {
        const std::string name = entries_[e].name + std::string(sysfs::PartnerSuffix);
        std::optional<std::string> path;
        // The class listing is searched first, then the port's own folder.
        if (std::binary_search(typecNames_.begin(), typecNames_.end(), name, sysfs::naturalLess))
            path = subdir(std::string(sysfs::TypecClass), name);
        if (!path) {
            const auto& l = listing(e);
            if (std::binary_search(l.begin(), l.end(), name, sysfs::naturalLess))
                path = subdir(entries_[e].path, name);
        }
        entries_[e].partner = std::move(path);
    }
    return *entries_[e].partner;
}

std::vector<std::string> SysfsRegistry::transports(int e) {
    loadHostPorts();
    bool usb2 = false, usb3 = false, cio = false, dp = false;
    for (int h : *hostPorts_) {
        const Entry& hp = entries_[h];
        if (hp.port != entries_[e].port) continue;
        // A root port is counted only if a USB device is named after it, so bus 3, root port 2
        // needs device "3-2".
        const std::string device = std::to_string(hp.bus) + "-" + std::to_string(hp.rootPort);
        if (!usbByName_.count(device)) continue;
        const auto speed = busSpeed(hp.bus);
        if (!speed) continue;
        (*speed < sysfs::SuperSpeedMbps ? usb2 : usb3) = true;
    }
    const std::string path = entries_[e].path;
    for (const auto& name : listing(e)) {
        if (!numbered(name, sysfs::Usb4PortPrefix)) continue;
        const auto port = subdir(path, name);
        if (!port) continue;
        const auto link = read(*port, sysfs::Usb4Link);
        if (link && (*link == sysfs::Usb4LinkUsb4 || *link == sysfs::Usb4LinkTbt)) cio = true;
    }
    for (const auto& mode : displayPortModes(e))
        if (read(mode, sysfs::Active) == sysfs::Yes) dp = true;
    std::vector<std::string> out;
    // The output order is fixed: USB 2, USB 3, CIO, DisplayPort.
    if (usb2) out.emplace_back(sysfs::TransportUsb2);
    if (usb3) out.emplace_back(sysfs::TransportUsb3);
    if (cio) out.emplace_back(sysfs::TransportCio);
    if (dp) out.emplace_back(sysfs::TransportDisplayPort);
    return out;
}

// The ACPI _PLD panel and end as "left-back" and the like. The horizontal
// position is as seen looking at that panel from outside: on the left panel
// its left end is the back, on the right panel the front.
std::optional<std::string> SysfsRegistry::position(int e) {
    return position(entries_[e].path);
}

std::optional<std::string> SysfsRegistry::position(const std::string& path) {
    const auto loc = subdir(path, sysfs::PhysicalLocation);
    if (!loc) return std::nullopt;
    const auto panel = read(*loc, sysfs::Panel);
    if (!panel) return std::nullopt;
    // Front and back panels are returned as they are.
    if (*panel == sysfs::Front || *panel == sysfs::Back) return *panel;
    // Any other panel value, or none, gives no position.
    if (*panel != sysfs::Left && *panel != sysfs::Right) return std::nullopt;
    const auto h = read(*loc, sysfs::HorizontalPosition);
    const bool leftPanel = *panel == sysfs::Left;
    const std::string back = *panel + "-" + std::string(sysfs::Back);
    const std::string front = *panel + "-" + std::string(sysfs::Front);
    // For example, panel left with horizontal left gives "left-back", and panel right with
    // horizontal left gives "right-front".
    if (h == sysfs::Left) return leftPanel ? back : front;
    if (h == sysfs::Right) return leftPanel ? front : back;
    // A missing or other horizontal value gives the bare panel name.
    return *panel;
}

std::optional<Value> SysfsRegistry::cableProperty(int e, std::string_view key) {
    if (key == names::ParentPortType) return Value(std::string(names::UsbC));
    if (key == names::ParentPortNumber) return Value::integer(std::int64_t(entries_[e].port) + 1);
    // Every key other than these three, and Metadata, is absent.
    if (key != names::Metadata) return std::nullopt;
    const auto identity = subdir(entries_[e].path, sysfs::Identity);
    if (!identity) return std::nullopt;
    std::vector<Bytes> vdos;
    std::uint32_t header = 0;
    for (auto file : sysfs::IdentityFiles) {
        const auto text = read(*identity, file);
        const auto v = text ? sysfs::parseHex(*text) : std::nullopt;
        // Any one identity file that is unreadable or not hex drops the whole metadata.
        if (!v) return std::nullopt;
        if (file == sysfs::IdHeader) header = *v;
        // Each value is stored as little-endian bytes, in IdentityFiles order.
        vdos.push_back(littleEndian(*v));
    }
    Dict meta;
    meta.emplace(std::string(names::VDOs), Value(std::move(vdos)));
    // The product type is bits 27 to 29 of the ID header: 0x18000000 gives 3.
    meta.emplace(std::string(names::ProductType), Value::integer((header >> 27) & 7));
    // The PD revision is added only when its file can be read.
    if (const auto rev = read(entries_[e].path, sysfs::PdRevision))
        meta.emplace(std::string(names::PdRevision), Value(text::validUtf8(*rev)));
    return Value(std::move(meta));
}

} // namespace reg
