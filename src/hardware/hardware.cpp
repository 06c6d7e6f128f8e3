/*
 * Reads the USB-C ports from a registry and attaches what other entry classes say about them. scan
 * first collects port entries by number. It then passes over power supplies, displays, routers,
 * batteries, cable plugs, host ports and USB devices, and each pass attaches its facts to a port
 * that the first pass kept. USB devices reach a port through a map, built from host ports, from
 * the top byte of a location ID to a Type-C port number. Their volumes come from walking the
 * device's subtree against the mount table, and decode rates a cable from its cable VDO.
 */
#include "hardware/hardware.h"

#include "hardware/names.h"
#include "model/lang.h"
#include "model/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Hardware {

// Trailing slashes are dropped first, so "/media/usb/" gives "usb". A path without a slash comes
// back whole, and "/" gives an empty string.
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Only these prefixes with their trailing slash count, so "/media" itself or "/mediaX/..." is not
// a volume path.
bool isVolumePath(std::string_view on) {
    return on.starts_with("/Volumes/") || on.starts_with("/media/") ||
           on.starts_with("/run/media/");
}

namespace {

// Depth first, each entry's own media before those below it. The open
// iterators are kept on a list of our own, not on the call stack: a chain of
// holders as long as a hostile tree makes it cannot overflow the stack. Real
// stacks (disk, partition, crypt, LVM) are a handful deep; below maxDepth
// nothing is looked at.
void walk(reg::Registry& r, const reg::Handle& entry, const MountMap& map,
          std::vector<std::string>& out) {
    constexpr std::size_t maxDepth = 256;
    std::vector<reg::Handle> stack;
    // If the device's children cannot be listed, nothing is walked and out is left as it was.
    if (auto it = r.children(entry)) stack.push_back(std::move(*it));
    while (!stack.empty()) {
        // Only the innermost open iterator is advanced. When it runs out it is popped, and the
        // walk resumes at its parent's level.
        reg::Handle child = r.next(stack.back());
        if (!child) {
            stack.pop_back();
            continue;
        }
        // Media behind another USB device (a hub's downstream) belong to that device.
        if (r.conformsTo(child, names::UsbDevice)) continue;
        if (r.conformsTo(child, names::Media)) {
            if (auto v = prop(r, child, names::BsdName); v && v->text()) {
                auto found = map.find(*v->text());
                // A BSD name missing from the map is not mounted below a volume root, and a volume
                // already in out is not added again.
                if (found != map.end() &&
                    std::find(out.begin(), out.end(), found->second) == out.end())
                    out.push_back(found->second);
            }
        }
        // At maxDepth the entry itself is still checked, but its children are not opened.
        if (stack.size() < maxDepth)
            if (auto it = r.children(child)) stack.push_back(std::move(*it));
    }
}

} // namespace

std::string root() {
    const char* r = std::getenv("PLUGSCOPE_ROOT");
    // An empty value counts as unset.
    return r && *r ? std::string(r) : std::string("/");
}

void each(reg::Registry& r, std::string_view cls,
          const std::function<void(const reg::Handle&)>& action) {
    auto it = r.matching(cls);
    if (!it) return;
    // The loop ends at the first empty Handle that next returns. Each entry handle leaves scope
    // after its action, before the next one is fetched.
    while (reg::Handle entry = r.next(*it))
        action(entry);
}

std::optional<reg::Value> prop(reg::Registry& r, const reg::Handle& entry, std::string_view key) {
    return r.property(entry, key);
}

std::string location(reg::Registry& r, const reg::Handle& entry) {
    // Uses search, so a port without its own location takes the nearest ancestor's.
    const auto v = r.search(entry, names::PortLocation);
    if (!v || !v->bytes()) return {};
    const reg::Bytes& b = *v->bytes();
    // The text ends at the first NUL byte, or takes all the bytes when there is none.
    const auto end = std::find(b.begin(), b.end(), std::uint8_t{0});
    // Ill-formed UTF-8 becomes U+FFFD; the lower-case mapping is Unicode's.
    return text::lower(
        std::string_view(reinterpret_cast<const char*>(b.data()), std::size_t(end - b.begin())));
}

MountMap mounts(const std::vector<reg::MountRecord>& records) {
    MountMap map;
    // Keyed by the device's last component so that a BSD name such as "sdb1" finds it. A later
    // record for the same device overwrites an earlier one.
    for (const auto& m : records)
        if (isVolumePath(m.on)) map[lastComponent(m.from)] = lastComponent(m.on);
    return map;
}

MountMap mounts(reg::Registry& r) {
    return mounts(r.mounts());
}

std::vector<std::string> volumes(reg::Registry& r, const reg::Handle& device, const MountMap& map) {
    std::vector<std::string> out;
    walk(r, device, map, out);
    return out;
}

Abilities abilities(reg::Registry& r, const reg::Handle& port) {
    Abilities a;
    // A mode list that is missing or empty leaves displayPort and thunderbolt untouched.
    if (auto v = prop(r, port, names::PortModes); v && v->texts() && !v->texts()->empty()) {
        const auto& modes = *v->texts();
        const auto lists = [&](std::string_view svid) {
            return std::find(modes.begin(), modes.end(), svid) != modes.end();
        };
        a.displayPort = lists(names::DisplayPortSvid);
        a.thunderbolt = lists(names::ThunderboltSvid);
    }
    // A false or non-boolean value leaves usb4 untouched.
    if (auto v = prop(r, port, names::Usb4Port); v && v->boolean() && *v->boolean()) a.usb4 = true;
    // Keeps only the watts of the largest offer; a property that is missing or not a list of byte
    // strings gives nothing.
    const auto top = [&](std::string_view key) -> std::optional<double> {
        const auto v = prop(r, port, key);
        const auto s = v && v->bytesList() ? topOffer(*v->bytesList()) : std::nullopt;
        if (!s) return std::nullopt;
        return s->watts;
    };
    a.chargeInW = top(names::PortSinkCapabilities);
    a.powerOutW = top(names::PortSourceCapabilities);
    return a;
}

std::vector<PortState> scan(reg::Registry& r, Ids ids) {
    // Keyed by port number, so the output ascends by number, and a later entry with the same
    // number replaces the earlier one at the insert_or_assign below.
    std::map<std::int64_t, PortState> ports;

    each(r, names::Port, [&](const reg::Handle& e) {
        const auto desc = prop(r, e, names::Description);
        // Only entries whose description starts with the port prefix and that carry a number
        // become ports.
        if (!desc || !desc->text() || !desc->text()->starts_with(names::PortPrefix)) return;
        const auto num = prop(r, e, names::PortNumber);
        if (!num || !num->number()) return;
        const std::int64_t n = num->number()->asInt();

        PortState p(n);
        if (auto v = prop(r, e, names::ConnectionActive); v && v->boolean())
            p.active = *v->boolean();
        if (auto v = prop(r, e, names::ConnectionUUID); v && v->text()) p.uuid = *v->text();
        if (auto v = prop(r, e, names::TransportsActive); v && v->texts())
            p.transports = *v->texts();
        p.location = location(r, e);
        if (auto v = prop(r, e, names::PortSource); v && v->text())
            p.fromUsb = *v->text() == names::SourceUsb;
        if (auto v = prop(r, e, names::ConnectorShape); v && v->text())
            p.usbC = *v->text() == names::UsbC;
        if (auto v = prop(r, e, names::SuperSpeedSide); v && v->boolean())
            p.usb2Only = !*v->boolean();
        p.abilities = abilities(r, e);
        // Inactive ports keep only their identity, location and abilities; power, display and
        // DisplayPort details are read only for active ports.
        if (p.active) {
            if (auto v = prop(r, e, names::DisplayPortOnly); v && v->boolean())
                p.dpOnly = *v->boolean();
            Power power;
            const auto role = prop(r, e, names::PowerRole);
            // A dual-role partner lists source capabilities too while this
            // machine powers it: those are no offer to this machine.
            const bool source = role && role->text() && *role->text() != names::Sink;
            if (auto v = prop(r, e, names::SourceCapabilities); v && v->bytesList() && !source)
                power.offer = topOffer(*v->bytesList());
            // Without a PD contract a sink draws 5 V at the advertised Type-C current.
            const auto level = prop(r, e, names::CurrentLevel);
            // Needs a sink role and a positive level, read as milliamps. For example, 1500 gives
            // now = 5 V, 1.5 A, 7.5 W; a PowerSupply entry read later replaces it.
            if (role && role->text() && *role->text() == names::Sink && level && level->number() &&
                level->number()->asInt() > 0)
                power.now = Supply{5, level->number()->asDouble() / 1000,
                                   5 * level->number()->asDouble() / 1000};
            // Power is attached only when there is an offer or a present draw.
            if (power.offer || power.now) p.power = power;
            // A DisplayPort transport gives an empty Monitor, so the port has a display even when
            // no Display entry names it.
            if (std::find(p.transports.begin(), p.transports.end(), "DisplayPort") !=
                p.transports.end())
                p.display = Monitor{};
            if (auto v = prop(r, e, names::DisplayPortOffered); v && v->boolean())
                p.dpOffered = *v->boolean();
            if (auto v = prop(r, e, names::HotPlugDetect); v && v->boolean()) p.hpd = *v->boolean();
        }
        ports.insert_or_assign(n, std::move(p));
    });

    // The facts of other classes that name an active port as their parent.
    const auto activePort = [&](const reg::Handle& e) -> PortState* {
        const auto num = prop(r, e, names::ParentPortNumber);
        if (!num || !num->number()) return nullptr;
        const auto port = ports.find(num->number()->asInt());
        return port != ports.end() && port->second.active ? &port->second : nullptr;
    };
    const auto milli = [&](const reg::Handle& e, std::string_view key) {
        const auto v = prop(r, e, key);
        // Values are in thousandths, so 20000 and 3000 give 20 V and 3 A, that is 60 W. A missing
        // value gives 0, which the supply check rejects.
        return v && v->number() ? v->number()->asDouble() / 1000 : 0.0;
    };
    each(r, names::PowerSupply, [&](const reg::Handle& e) {
        PortState* p = activePort(e);
        if (!p) return;
        const double volts = milli(e, names::Voltage), amps = milli(e, names::Current);
        // Drivers report 0 V or 0 A for a contract they do not know.
        if (!(volts > 0) || !(amps > 0)) return;
        if (!p->power) p->power = Power{};
        // Overrides the 5 V estimate made in the port pass.
        p->power->now = Supply{volts, amps, volts * amps};
    });
    each(r, names::Display, [&](const reg::Handle& e) {
        PortState* p = activePort(e);
        if (!p) return;
        Monitor d;
        if (auto v = prop(r, e, names::Edid); v && v->bytes())
            d.name = edidName(*v->bytes()).value_or("");
        if (auto v = prop(r, e, names::DisplayEnabled); v && v->boolean()) d.off = !*v->boolean();
        // A display that already has a name is kept. An empty Monitor or an unnamed display is
        // replaced by the next display for the port.
        if (!p->display || p->display->name.empty()) p->display = std::move(d);
    });
    each(r, names::Router, [&](const reg::Handle& e) {
        PortState* p = activePort(e);
        if (!p) return;
        Dock d;
        if (auto v = prop(r, e, names::VendorName); v && v->text()) d.vendor = *v->text();
        if (auto v = prop(r, e, names::DeviceName); v && v->text()) d.name = *v->text();
        if (auto v = prop(r, e, names::LinkSpeed); v && v->number())
            d.laneBps = v->number()->asDouble();
        if (auto v = prop(r, e, names::LinkLanes); v && v->number())
            d.lanes = int(std::clamp<std::int64_t>(v->number()->asInt(), 0, 8));
        // A rate outside the open range 0..1e12, or zero lanes, clears both values, so a dock
        // never shows a rate without lanes.
        if (!(d.laneBps > 0 && d.laneBps < 1e12) || d.lanes == 0) d.laneBps = 0, d.lanes = 0;
        if (auto v = prop(r, e, names::Authorized); v && v->boolean()) d.authorized = *v->boolean();
        if (auto v = prop(r, e, names::UniqueId); v && v->text()) d.uid = *v->text();
        // Only the first router for each port is kept.
        if (!p->dock) p->dock = std::move(d);
    });

    // The first battery that tells its state; it goes on every port with a charger.
    std::optional<Battery> battery;
    each(r, names::Battery, [&](const reg::Handle& e) {
        const auto status = prop(r, e, names::BatteryStatus);
        // Once a battery is taken, later entries are skipped; an entry without a text status is
        // never taken.
        if (battery || !status || !status->text()) return;
        Battery b{*status->text(), std::nullopt, std::nullopt};
        const auto percent = [&](std::string_view key) -> std::optional<int> {
            const auto v = prop(r, e, key);
            if (!v || !v->number()) return std::nullopt;
            const std::int64_t i = v->number()->asInt();
            // A percentage outside 0..100 is treated as absent.
            if (i < 0 || i > 100) return std::nullopt;
            return int(i);
        };
        b.capacity = percent(names::BatteryCapacity);
        b.limit = percent(names::ChargeLimit);
        battery = std::move(b);
    });
    for (auto& [n, p] : ports)
        if (p.active && p.power) p.battery = battery;

    each(r, names::CablePlug, [&](const reg::Handle& e) {
        const auto type = prop(r, e, names::ParentPortType);
        // Unlike the passes above, this one does not require the port to be active.
        if (!type || !type->text() || *type->text() != names::UsbC) return;
        const auto num = prop(r, e, names::ParentPortNumber);
        if (!num || !num->number()) return;
        const auto meta = prop(r, e, names::Metadata);
        const reg::Dict* dict = meta ? meta->dict() : nullptr;
        if (!dict) return;
        const auto vdos = dict->find(names::VDOs);
        if (vdos == dict->end() || !vdos->second.bytesList()) return;
        const auto port = ports.find(num->number()->asInt());
        if (port == ports.end()) return;

        std::int64_t productType = 0;
        if (auto t = dict->find(names::ProductType); t != dict->end() && t->second.number())
            productType = t->second.number()->asInt();
        std::string revision;
        if (auto rev = dict->find(names::PdRevision); rev != dict->end() && rev->second.text())
            revision = *rev->second.text();
        // decode may give nothing, which clears an earlier cable for this port; the last plug seen
        // for a port wins.
        port->second.cable = decode(*vdos->second.bytesList(), productType, revision);
    });

    std::map<std::uint32_t, std::int64_t> buses;
    each(r, names::HostPort, [&](const reg::Handle& e) {
        const auto loc = prop(r, e, names::LocationID);
        if (!loc || !loc->number()) return;
        const auto num = prop(r, e, names::UsbCPortNumber);
        if (!num || !num->bytes() || num->bytes()->empty()) return;
        // The top byte of the location ID names the bus, so 0x14100000 gives bus 0x14. The port
        // number is the first byte, and a later host port on the same bus overwrites it.
        buses[loc->number()->asU32() >> 24] = num->bytes()->front();
    });

    // The mount table is read once, so map and points come from the same records.
    const std::vector<reg::MountRecord> table = r.mounts();
    const MountMap map = mounts(table);
    // Volume name -> its mount point (the first, should two share a name).
    std::map<std::string, std::string, std::less<>> points;
    for (const auto& m : table)
        if (isVolumePath(m.on)) points.emplace(lastComponent(m.on), m.on);

    each(r, names::UsbDevice, [&](const reg::Handle& e) {
        const auto loc = prop(r, e, names::LocationID);
        if (!loc || !loc->number()) return;
        const std::uint32_t id = loc->number()->asU32();
        const auto bus = buses.find(id >> 24);
        // Devices on a bus that no host port tied to a port number are skipped, as are devices
        // without a link speed.
        if (bus == buses.end()) return;
        const auto speed = prop(r, e, names::LinkSpeed);
        if (!speed || !speed->number()) return;
        std::string name = i18n::tr("USB device");
        if (auto v = prop(r, e, names::ProductName); v && v->text()) name = *v->text();
        const auto port = ports.find(bus->second);
        if (port == ports.end()) return;
        Device d{std::move(name), speed->number()->asDouble(), volumes(r, e, map), id};
        const auto u16 = [&](std::string_view key) -> std::optional<std::uint16_t> {
            const auto v = prop(r, e, key);
            if (!v || !v->number()) return std::nullopt;
            const std::int64_t i = v->number()->asInt();
            if (i < 0 || i > 0xFFFF) return std::nullopt;
            return std::uint16_t(i);
        };
        // With Ids::Skip, vendor, product and usb keep their defaults.
        if (ids == Ids::Read) {
            d.vendor = u16(names::VendorId);
            d.product = u16(names::ProductId);
            if (const auto bcd = u16(names::BcdUsb)) {
                char buf[16];
                // The high byte is printed in hex and the low byte as two hex digits, so 0x0210
                // gives "2.10" and 0x0300 gives "3.00".
                std::snprintf(buf, sizeof buf, "%x.%02x", unsigned(*bcd >> 8),
                              unsigned(*bcd & 0xFF));
                d.usb = buf;
            }
        }
        if (auto v = prop(r, e, names::DeviceClass); v && v->number())
            d.hub = v->number()->asInt() == names::HubClass;
        // Only a device at USB 2 speed or slower can claim more than its link.
        if (d.bps <= 480e6)
            if (auto v = prop(r, e, names::Bos); v && v->bytes()) d.claim = bosClaim(*v->bytes());
        if (auto v = prop(r, e, names::Authorized); v && v->boolean()) d.authorized = *v->boolean();
        // Only fast storage on the Bulk-Only driver can be missing UAS; its
        // descriptors are read for nothing else.
        if (d.bps >= 5e9)
            if (auto drv = prop(r, e, names::StorageDriver);
                drv && drv->text() && *drv->text() == names::BulkOnlyDriver)
                if (auto v = prop(r, e, names::Descriptors); v && v->bytes())
                    d.noUas = uasSetting(*v->bytes()).value_or(false);
        // mounts stays parallel to volumes: one item per volume, empty when no mount point has
        // that name.
        for (const std::string& v : d.volumes) {
            const auto at = points.find(v);
            d.mounts.push_back(at == points.end() ? std::string() : at->second);
        }
        // Devices are appended in registry iteration order.
        port->second.devices.push_back(std::move(d));
    });

    std::vector<PortState> out;
    out.reserve(ports.size());
    // The map's order is carried into the output, so ports come out ascending by number.
    for (auto& [n, p] : ports)
        out.push_back(std::move(p));
    return out;
}

// Cable VDO fields (USB Power Delivery, Passive/Active Cable VDO):
//   bits 2..0  USB Highest Speed: 0 USB 2.0, 1 Gen1, 2 Gen2, 3 USB4 Gen3, 4 USB4 Gen4
//   bits 6..5  VBUS Current Handling: 01 = 3 A, 10 = 5 A
//   bits 10..9 Maximum VBUS Voltage (PD 3.x only): 11 = 50 V
// A PD 2.0 cable VDO has no voltage field: its bits 10..7 describe the
// SuperSpeed directionality, and real PD 2.0 cables set them to 1111. Read as
// PD 3 they would claim 50 V, so a PD 2.0 cable is rated at 20 V at most.
std::optional<Cable> decode(const std::vector<reg::Bytes>& vdos, std::int64_t type,
                            std::string_view pdRevision) {
    // Fewer than four VDOs, or a product type other than 3 or 4, gives nothing.
    if (vdos.size() < 4 || (type != 3 && type != 4)) return std::nullopt;
    const reg::Bytes& b = vdos[3];
    if (b.size() < 4) return std::nullopt;
    // The cable VDO is read as a little-endian 32-bit word.
    const std::uint32_t vdo = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                              std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;

    struct Row {
        const char* speed;
        double bps;
    };
    static constexpr Row rows[] = {
        {"480 Mb/s", 480e6}, {"5 Gb/s", 5e9},   {"10 Gb/s (USB4: 20)", 10e9},
        {"40 Gb/s", 40e9},   {"80 Gb/s", 80e9},
    };
    const std::uint32_t index = vdo & 0x7;
    // Speed codes 5 to 7 have no row and give nothing.
    if (index > 4) return std::nullopt;

    // Revisions starting with "1." or "2." count as PD 2.0; an empty or other revision is read as
    // PD 3.
    const bool pd2 = pdRevision.starts_with("2.") || pdRevision.starts_with("1.");
    // Any current code other than 5 A, including 3 A, keeps 60 W.
    std::int64_t watts = 60;
    // The mask 0x660 covers bits 10..9 and 6..5. For example, VDO 0x643 with revision "3.1" gives
    // 40 Gb/s at 240 W, and with "2.0" it gives 100 W.
    if (!pd2 && (vdo & 0x660) == 0x640)
        watts = 240;
    else if ((vdo & 0x60) == 0x40)
        watts = 100;
    return Cable{rows[index].speed, rows[index].bps, watts, std::string(pdRevision)};
}

} // namespace Hardware
