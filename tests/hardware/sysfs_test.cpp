// The sysfs registry against captured machines (tests/data) and against
// trees full of oddities built in a temp dir.

#include "hardware/tree.h"

#include "hardware/hardware.h"
#include "hardware/names.h"
#include "hardware/sysfs/no_ports.h"
#include "hardware/sysfs/parse.h"
#include "hardware/sysfs/slow_reads.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "model/lang.h"
#include "model/utf8.h"
#include "support/run_program.h"

#include <gmock/gmock.h>

#include <gtest/gtest.h>
#include <tuple>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Joins the test-data directory fixed at build time (PLUGSCOPE_TEST_DATA) with a fixture name.
// Each fixture is a captured tree that a registry opens as its root, as in machine("ucsi-laptop").
std::string machine(const std::string& name) {
    return std::string(PLUGSCOPE_TEST_DATA) + "/" + name;
}

// Writes two lowercase hex digits per byte after "0x", so {0x2e, 0x98} gives "0x2e98" and no bytes
// give just "0x", the text the empty_edid case expects. buf holds the two digits and the
// terminator that snprintf adds.
std::string hex(const reg::Bytes& b) {
    std::string s = "0x";
    char buf[3];
    for (auto c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

// A property value as text: absent "-", bytes as text when printable.
std::string show(const std::optional<reg::Value>& v) {
    // The accessors are tried in a fixed order, text first, and the first that yields a value
    // decides the form. An absent property prints "-", which is how a missing value appears in the
    // expected columns.
    if (!v) return "-";
    if (auto t = v->text()) return *t;
    if (auto n = v->number()) {
        // Integers go through asInt and print in decimal, which is why expected location and
        // vendor IDs are built with n(). Doubles use %.17g, which prints an integral 1e10 link
        // speed as "10000000000" rather than in exponent form.
        if (std::holds_alternative<std::int64_t>(n->v)) return std::to_string(n->asInt());
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", n->asDouble());
        return buf;
    }
    if (auto b = v->boolean()) return *b ? "true" : "false";
    if (auto b = v->bytes()) {
        // Bytes count as printable only when there is at least one and each lies in 0x20..0x7e.
        // Anything else, an empty value included, falls to hex, so an EDID of no bytes shows as
        // "0x".
        bool printable = !b->empty();
        for (auto c : *b)
            printable = printable && c >= 0x20 && c < 0x7f;
        return printable ? std::string(b->begin(), b->end()) : hex(*b);
    }
    // Joins the shown items with commas inside brackets. An empty list yields "[]", the form the
    // transports cases expect for a port with nothing active.
    auto list = [](const auto& items, auto f) {
        std::string s = "[";
        for (std::size_t i = 0; i < items.size(); ++i)
            s += (i ? "," : "") + f(items[i]);
        return s + "]";
    };
    if (auto l = v->texts()) return list(*l, [](const std::string& s) { return s; });
    // Each item of a list of byte strings is shown in hex whatever its content, unlike a lone
    // bytes value, so PDO and VDO words read as "[0x...,0x...]".
    if (auto l = v->bytesList()) return list(*l, hex);
    // Entries appear in the dict's own iteration order as key=value, each value shown recursively.
    // The comma goes in only once s holds more than the opening brace.
    if (auto d = v->dict()) {
        std::string s = "{";
        for (const auto& [k, x] : *d)
            s += (s.size() > 1 ? "," : "") + k + "=" + show(x);
        return s + "}";
    }
    // Reached only by a value that none of the accessors above recognises; no expected column
    // contains it.
    return "?";
}

// One property of every entry of a class, in iteration order.
std::vector<std::string> column(reg::Registry& r, std::string_view cls, std::string_view key) {
    // Each visits the entries of one class, and this reads the same key from every one. The result
    // therefore has one item per entry in visit order, and an unknown class yields an empty
    // vector.
    std::vector<std::string> out;
    Hardware::each(r, cls, [&](const reg::Handle& e) { out.push_back(show(r.property(e, key))); });
    return out;
}

// The tree below an entry: each child by its name, its own children in braces.
std::string tree(reg::Registry& r, const reg::Handle& e) {
    // Names each child by BsdName, else ProductName, else "-", and recurses. A disk whose
    // partition is held by a mapper device thus reads "sda{sda1{dm-0}}", and a leaf yields "" with
    // no braces.
    std::string s;
    auto it = r.children(e);
    // "!" marks an entry whose children cannot be listed. No expected tree contains it, so such a
    // failure shows up as a mismatch.
    if (!it) return "!";
    // Handles come back until one tests false. The liveHandles checks after each walk show that
    // none of them outlives it.
    while (reg::Handle c = r.next(*it)) {
        auto name = r.property(c, names::BsdName);
        if (!name) name = r.property(c, names::ProductName);
        s += (s.empty() ? "" : " ") + show(name);
        const std::string below = tree(r, c);
        if (!below.empty()) s += "{" + below + "}";
    }
    return s;
}

// Decimal text of a number, so a hex constant can be compared with show's integer output:
// n(0x0781) is "1921".
std::string n(std::uint32_t v) {
    return std::to_string(v);
}

// One row of the machine table: the fixture, the entry class, the property, and that property's
// shown value for each entry in iteration order. name becomes the test's suffix.
struct Case {
    const char* name;
    const char* machine;
    std::string_view cls;
    std::string_view key;
    std::vector<std::string> expected;
};

// Rows are grouped by fixture. An empty expected list states that the class has no entries on that
// machine, and a "-" inside a list states that one entry lacks the property.
const Case cases[] = {
    {"port_numbers", "ucsi-laptop", names::Port, names::PortNumber, {"1", "2"}},
    {"port_descriptions",
     "ucsi-laptop",
     names::Port,
     names::Description,
     {"Port-USB-C@1", "Port-USB-C@2"}},
    {"partner_means_active",
     "ucsi-laptop",
     names::Port,
     names::ConnectionActive,
     {"true", "false"}},
    {"usb3_root_hub_transport",
     "ucsi-laptop",
     names::Port,
     names::TransportsActive,
     {"[USB3]", "[]"}},
    {"left_panel_left_end_is_back",
     "ucsi-laptop",
     names::Port,
     names::PortLocation,
     {"left-back", "right"}},
    {"no_cable_object_no_component", "ucsi-laptop", names::CablePlug, names::ParentPortNumber, {}},
    {"linked_root_ports_in_natural_order",
     "ucsi-laptop",
     names::HostPort,
     names::LocationID,
     {n(0x01000000), n(0x02000000), n(0x03000000), n(0x04000000)}},
    {"root_port_names_the_type_c_port",
     "ucsi-laptop",
     names::HostPort,
     names::UsbCPortNumber,
     {"0x01", "0x02", "0x01", "0x02"}},
    {"devices_in_natural_order",
     "ucsi-laptop",
     names::UsbDevice,
     names::ProductName,
     {"Bluetooth Radio", "Portable SSD T7"}},
    {"speed_in_bits_per_second",
     "ucsi-laptop",
     names::UsbDevice,
     names::LinkSpeed,
     {"12000000", "10000000000"}},
    {"unlinked_root_port_after_linked_ones",
     "ucsi-laptop",
     names::UsbDevice,
     names::LocationID,
     {n(0x05000000), n(0x03000000)}},
    {"usb_vendor_ids", "ucsi-laptop", names::UsbDevice, names::VendorId, {n(0x0781), n(0x04e8)}},
    {"usb_product_ids", "ucsi-laptop", names::UsbDevice, names::ProductId, {n(0x5581), n(0x4001)}},
    {"usb_versions_padded_by_the_kernel_as_bcd",
     "ucsi-laptop",
     names::UsbDevice,
     names::BcdUsb,
     {n(0x0210), n(0x0320)}},
    {"block_devices", "ucsi-laptop", names::Media, names::BsdName, {"sda", "sda1"}},
    {"hub_levels_as_hex_digits",
     "hub-disks",
     names::UsbDevice,
     names::LocationID,
     {n(0x02000000), n(0x02300000), n(0x04000000), n(0x04100000), n(0x05000000)}},
    {"hub_and_disks_in_natural_order",
     "hub-disks",
     names::UsbDevice,
     names::ProductName,
     {"USB2.0 Hub", "Flash Disk", "USB3.0 Hub", "Extreme SSD", "Integrated Camera"}},
    {"both_halves_of_a_hub",
     "hub-disks",
     names::Port,
     names::TransportsActive,
     {"[]", "[USB2,USB3]"}},
    {"left_panel_right_end_is_front",
     "hub-disks",
     names::Port,
     names::PortLocation,
     {"left-back", "left-front"}},
    {"cable_identity_little_endian",
     "emarked-usb2-stick",
     names::CablePlug,
     names::Metadata,
     {"{PD Revision=3.0,Product "
      "Type=3,VDOs=[0x982e0018,0x33150000,0x00020100,0x402008c1,0x00000000,"
      "0x00000000]}"}},
    {"cable_parent_port", "emarked-usb2-stick", names::CablePlug, names::ParentPortNumber, {"1"}},
    {"cable_parent_type", "emarked-usb2-stick", names::CablePlug, names::ParentPortType, {"USB-C"}},
    {"usb2_root_hub_transport",
     "emarked-usb2-stick",
     names::Port,
     names::TransportsActive,
     {"[USB2]", "[]"}},
    {"usb4_link_and_displayport_mode",
     "usb4-tbt4",
     names::Port,
     names::TransportsActive,
     {"[CIO]", "[DisplayPort]"}},
    {"right_panel_ends",
     "usb4-tbt4",
     names::Port,
     names::PortLocation,
     {"right-back", "right-front"}},
    {"no_usb_devices", "usb4-tbt4", names::UsbDevice, names::LocationID, {}},
    {"pd2_cable_revision",
     "charger-3a",
     names::CablePlug,
     names::Metadata,
     {"{PD Revision=2.0,Product "
      "Type=3,VDOs=[0x1a29001c,0x0b0d0000,0x0000f91f,0x32200811,0x00000000,"
      "0x00000000]}"}},
    {"back_panel", "charger-3a", names::Port, names::PortLocation, {"back"}},
    {"unknown_class_has_no_entries", "charger-3a", "IOPortTransportState", names::PortNumber, {}},
    // Power: the partner's offers as PDO words, role and current level, and
    // each driver's supply tied to its port (UCSI, TCPM, ChromeOS EC).
    {"source_capabilities_as_pdo_words",
     "charger-100w",
     names::Port,
     names::SourceCapabilities,
     {"[0x2c910100,0x2cd10200,0x2cb10400,0xf4410600,0x642140c1]", "-"}},
    {"no_pd_object_on_6_1", "typec-3a-source", names::Port, names::SourceCapabilities, {"-", "-"}},
    {"power_role", "typec-3a-source", names::Port, names::PowerRole, {"sink", "source"}},
    {"type_c_current_level", "typec-3a-source", names::Port, names::CurrentLevel, {"3000", "-"}},
    {"ucsi_connectors_count_from_one",
     "charger-100w",
     names::PowerSupply,
     names::ParentPortNumber,
     {"1", "2"}},
    {"ucsi_pd_contract_offline_supply_absent",
     "charger-100w",
     names::PowerSupply,
     names::Current,
     {"3000", "-"}},
    {"ucsi_without_pd_is_5_volts", "typec-3a-source", names::PowerSupply, names::Voltage, {"5000"}},
    {"ucsi_without_pd_current_level",
     "typec-3a-source",
     names::PowerSupply,
     names::Current,
     {"3000"}},
    {"tcpm_supply_beside_its_port",
     "charger-65w-no-chip",
     names::PowerSupply,
     names::ParentPortNumber,
     {"1"}},
    {"tcpm_current_now", "charger-65w-no-chip", names::PowerSupply, names::Current, {"3250"}},
    {"cros_ec_ports_from_zero",
     "monitor-no-edid",
     names::PowerSupply,
     names::ParentPortNumber,
     {"1", "2"}},
    {"cros_ec_voltage_now", "monitor-no-edid", names::PowerSupply, names::Voltage, {"15000", "-"}},
    {"cros_ec_current_max", "monitor-no-edid", names::PowerSupply, names::Current, {"3000", "-"}},
    // Displays: the connected DRM connector a port links to, with its EDID.
    {"display_of_port", "monitor-edid", names::Display, names::ParentPortNumber, {"1"}},
    {"empty_edid", "monitor-no-edid", names::Display, names::Edid, {"0x"}},
    {"no_drm_link_no_display", "usb4-tbt4", names::Display, names::ParentPortNumber, {}},
    // Routers: the one behind an attached USB4 port.
    {"router_of_port", "usb4-dock", names::Router, names::ParentPortNumber, {"1"}},
    {"router_vendor", "usb4-dock", names::Router, names::VendorName, {"CalDigit"}},
    {"router_device", "usb4-dock", names::Router, names::DeviceName, {"TS4"}},
    {"router_lane_rate", "usb4-dock", names::Router, names::LinkSpeed, {"20000000000"}},
    {"router_lanes", "usb4-dock", names::Router, names::LinkLanes, {"2"}},
    {"no_router_directory_no_router", "usb4-tbt4", names::Router, names::ParentPortNumber, {}},
};

class Machines : public ::testing::TestWithParam<Case> {};

TEST_P(Machines, EntriesAndProperties) {
    // Each row is checked twice, once with the system openat2 call and once with noOpenat2. Both
    // passes must give the same column, and each must end with no live handles.
    const Case& c = GetParam();
    // The same where openat2 is missing and every open is walked by hand.
    for (sysfs::Openat2 call : {sysfs::Openat2(sysfs::systemOpenat2), sysfs::Openat2(noOpenat2)}) {
        // The second argument is where other tests here pass a SlowReads; none is given in this
        // test.
        reg::SysfsRegistry r(machine(c.machine), nullptr, call);
        // The streamed text marks the failing pass as the hand-walked one; the openat2 pass adds
        // nothing.
        EXPECT_EQ(column(r, c.cls, c.key), c.expected) << (call == noOpenat2 ? "by hand" : "");
        EXPECT_EQ(r.liveHandles(), 0u);
    }
}

// Row names become test names, so each must be unique and made only of letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Sysfs, Machines, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The walk below each USB device: interfaces and SCSI levels collapse, a
// whole disk holds its partitions, a partition its device-mapper holder.
TEST(SysfsTree, ChildrenCollapseIntermediateDirectories) {
    // One expected string per USB device in visit order, each the tree below it. Hubs count as
    // devices, so "Flash Disk{sdb{sdb1}}" is the first hub's subtree, and the trailing "" is a
    // device with nothing below it.
    const std::pair<const char*, std::vector<std::string>> machines[] = {
        {"hub-disks",
         {"Flash Disk{sdb{sdb1}}", "sdb{sdb1}", "Extreme SSD{sda{sda1}}", "sda{sda1}", ""}},
        {"luks-disk", {"sda{sda1{dm-0}}"}},
        {"emarked-usb2-stick", {"sda{sda1 sda2}"}},
    };
    for (const auto& [name, expected] : machines) {
        reg::SysfsRegistry r(machine(name));
        std::vector<std::string> got;
        Hardware::each(r, names::UsbDevice,
                       [&](const reg::Handle& e) { got.push_back(tree(r, e)); });
        EXPECT_EQ(got, expected) << name;
        EXPECT_EQ(r.liveHandles(), 0u);
    }
}

// search climbs to the nearest ancestor that has the key. The cable plug reaches a port located
// "left-front", while the USB device on the same machine finds no such ancestor and gets "-".
TEST(SysfsTree, SearchFindsTheNearestAncestorsValue) {
    reg::SysfsRegistry r(machine("emarked-usb2-stick"));
    std::vector<std::string> cable, device;
    Hardware::each(r, names::CablePlug, [&](const reg::Handle& e) {
        cable.push_back(show(r.search(e, names::PortLocation)));
    });
    Hardware::each(r, names::UsbDevice, [&](const reg::Handle& e) {
        device.push_back(show(r.search(e, names::PortLocation)));
    });
    EXPECT_THAT(cable, ElementsAre("left-front"));
    EXPECT_THAT(device, ElementsAre("-"));
}

TEST(SysfsMounts, DeviceNameFromNumbersAndEscapesUndone) {
    // The map goes from block device name to volume name. The key comes from the device numbers
    // through sys/dev/block, and the value from the mount point's last path part with mountinfo's
    // octal escapes undone.
    reg::SysfsRegistry luks(machine("luks-disk"));
    EXPECT_EQ(Hardware::mounts(luks), (Hardware::MountMap{{"dm-0", "Vault"}}));
    reg::SysfsRegistry ucsi(machine("ucsi-laptop"));
    // The network share is keyed by its source's last word, which names no
    // block device and so no port's volume.
    EXPECT_EQ(Hardware::mounts(ucsi),
              (Hardware::MountMap{{"alice", "Corp"}, {"sda1", "Work Files"}}));
}

// A full scan of a fixture, giving ports in order, each with its devices. Every handle the scan
// took must be released by the time it returns.
TEST(SysfsScan, DevicesVolumesAndEveryHandleReleased) {
    reg::SysfsRegistry r(machine("hub-disks"));
    const auto ports = Hardware::scan(r);
    EXPECT_EQ(r.liveHandles(), 0u);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_TRUE(ports[0].devices.empty());
    std::vector<std::string> got;
    for (const auto& d : ports[1].devices) {
        // Each device prints as name@location/speed in Mbit/s, with bps divided by 1e6 and
        // truncated so that 480000000 shows as 480. Its volume names follow.
        std::string s = d.name + "@" + n(d.loc) + "/" + std::to_string(std::int64_t(d.bps / 1e6));
        for (const auto& v : d.volumes)
            s += " " + v;
        got.push_back(s);
    }
    // Port 1 has no devices. The Integrated Camera, which the UsbDevice class lists on this
    // machine, appears in neither port's list.
    EXPECT_THAT(got, ElementsAre("USB2.0 Hub@" + n(0x02000000) + "/480",
                                 "Flash Disk@" + n(0x02300000) + "/480 SLOW",
                                 "USB3.0 Hub@" + n(0x04000000) + "/5000",
                                 "Extreme SSD@" + n(0x04100000) + "/5000 FAST"));
}

// What reports show beyond the records' own fields: ids, USB version, mount
// points (escapes undone), the cable's PD revision.
TEST(SysfsScan, DeviceIdsVersionMountPointsAndCableRevision) {
    reg::SysfsRegistry ucsi(machine("ucsi-laptop"));
    const auto ports = Hardware::scan(ucsi);
    ASSERT_EQ(ports.size(), 2u);
    ASSERT_EQ(ports[0].devices.size(), 1u);
    const Device& ssd = ports[0].devices[0];
    // Vendor and product are kept as 16-bit numbers, the same values the usb_vendor_ids and
    // usb_product_ids cases read.
    EXPECT_EQ(ssd.vendor, std::uint16_t(0x04e8));
    EXPECT_EQ(ssd.product, std::uint16_t(0x4001));
    // The BCD value 0x0320 from the usb_versions case prints as "3.20".
    EXPECT_EQ(ssd.usb, "3.20");
    EXPECT_EQ(ssd.volumes, std::vector<std::string>{"Work Files"});
    // Volumes hold the volume name, while mounts hold the full mount point with its escapes
    // undone.
    EXPECT_EQ(ssd.mounts, std::vector<std::string>{"/media/alice/Work Files"});
    // This machine's cable plug class has no entries (see no_cable_object_no_component), so the
    // port carries no cable.
    EXPECT_FALSE(ports[0].cable);

    reg::SysfsRegistry charger(machine("charger-3a"));
    const auto c = Hardware::scan(charger);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_TRUE(c[0].cable);
    // The revision comes from the same identity that the pd2_cable_revision case shows as "PD
    // Revision=2.0".
    EXPECT_EQ(c[0].cable->pd, "2.0");
}

// The facts behind the device's own claim: its store, decoded for devices at
// USB 2 speed; hubs; a port wired for USB 2 only; DisplayPort on all four lanes.
TEST(SysfsScan, ClaimsHubsSuperSpeedSidesAndPinAssignment) {
    // No read here comes near an hour, so claims are read during the scan rather than left absent.
    // The registry gets this SlowReads as its second argument.
    sysfs::SlowReads reads(std::chrono::hours(1));
    reg::SysfsRegistry r(machine("bos-usb2-limits"), &reads);
    const auto ports = Hardware::scan(r);
    EXPECT_EQ(r.liveHandles(), 0u);
    ASSERT_EQ(ports.size(), 5u);
    std::vector<std::string> got;
    for (const auto& p : ports) {
        // One line per port: the number and the usb2-only and dp-only flags, then each device with
        // "(hub)" and its claim in Mbit/s, or "-" where no claim was found.
        std::string s = std::to_string(p.number) + (p.usb2Only ? " usb2-only" : "") +
                        (p.dpOnly ? " dp-only" : "") + ":";
        for (const auto& d : p.devices)
            s += " " + d.name + (d.hub ? " (hub)" : "") + "=" +
                 (d.claim ? std::to_string(std::int64_t(*d.claim / 1e6)) : "-");
        got.push_back(s);
    }
    // Hubs appear with and without a claim. Port 4's device has none and shows "-".
    EXPECT_THAT(got,
                ElementsAre("1 usb2-only: SATA SSD=5000", "2: USB2.0 Hub (hub)=- Portable SSD=5000",
                            "3: Cruzer Blade=480", "4: Flash Drive=-",
                            "5 dp-only: USB2.1 Hub (hub)=5000 Desk Disk=5000"));
}

// Approval, device policy and UAS as the kernel shows them, each fixture
// with its control on the other port.
TEST(SysfsScan, ApprovalPolicyAndUas) {
    // Builds one line per port of a fixture. It gives the dock's name, "ok" when authorized or
    // "waits" when not, and its uid, then each device with "blocked" when unauthorized, "no-uas"
    // when set, and its volume count in parentheses.
    const auto facts = [](const char* m) {
        reg::SysfsRegistry r(machine(m));
        std::vector<std::string> got;
        for (const auto& p : Hardware::scan(r)) {
            std::string s = std::to_string(p.number) + ":";
            if (p.dock)
                s += " dock " + p.dock->name + (p.dock->authorized ? " ok " : " waits ") +
                     p.dock->uid;
            for (const auto& d : p.devices)
                s += " " + d.name + (d.authorized ? "" : " blocked") + (d.noUas ? " no-uas" : "") +
                     "(" + std::to_string(d.volumes.size()) + ")";
            got.push_back(s);
        }
        // Checked inside the lambda because r is destroyed when the lambda returns.
        EXPECT_EQ(r.liveHandles(), 0u);
        return got;
    };
    // Each fixture has one port with the condition and one without. In usb-blocked, the blocked
    // device has no volumes while its authorized twin has one.
    EXPECT_THAT(facts("dock-waiting"),
                ElementsAre("1: dock ThinkPad Thunderbolt 3 Dock waits "
                            "c6030000-0070-740e-2387-a91e4c1c5207",
                            "2: dock TS3 Plus ok 3a010000-0092-8e08-c3d1-8c5a2e9f4b07"));
    EXPECT_THAT(facts("usb-blocked"), ElementsAre("1: Ultra Fit blocked(0)", "2: Ultra Fit(1)"));
    EXPECT_THAT(facts("no-uas"), ElementsAre("1: RTL9210B-CG no-uas(1)", "2: RTL9210B-CG(1)"));
    // Without a domain that asks for approval (security absent) nothing waits.
    EXPECT_THAT(facts("usb4-dock")[0], ::testing::HasSubstr(" ok "));
}

// A device's interfaces are found through the bus's listing; a tree whose bus
// folder lists no interfaces has them looked up in the device's own folder.
TEST(SysfsScan, InterfacesFoundWithoutTheBusListingThem) {
    Tree t;
    namespace fs = std::filesystem;
    // Copies the no-uas fixture into a temp tree and keeps symlinks as links, so relative ones
    // resolve within the copy.
    fs::copy(machine("no-uas"), t.root(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Removes each bus entry whose name contains a colon, the form interface entries take.
    // Interfaces can then be found only in each device's own folder.
    for (const auto& e : fs::directory_iterator(t.path("sys/bus/usb/devices")))
        if (e.path().filename().string().find(':') != std::string::npos) fs::remove(e.path());
    reg::SysfsRegistry r(t.root());
    std::vector<bool> noUas;
    for (const auto& p : Hardware::scan(r))
        for (const auto& d : p.devices)
            noUas.push_back(d.noUas);
    // Gives the same verdict as the unmodified fixture in ApprovalPolicyAndUas: the first port's
    // device without UAS, the second's with it.
    EXPECT_THAT(noUas, ElementsAre(true, false));
}

// Without a Type-C class port, the connectors come from the USB root-hub
// ports the firmware marks external: halves joined by peer or by a location
// shared across controllers, numbered by the USB 2 half (SuperSpeed-only
// connectors last), placed by physical_location, USB-C only where a USB4
// port at the same place proves it. Internal and unused ports stay out.
TEST(SysfsScan, PortsFromTheUsbSide) {
    struct Expect {
        const char* machine;
        std::vector<std::string> ports;
    };
    // Each line gives the number, the location (empty where firmware gives none, hence the double
    // space), the kind, usb3 or usb2-only, and then the device names.
    const Expect cases[] = {
        {"usb-no-class",
         {"1 left-back usb usb3 Portable SSD T7", "2 left-front usb usb3", "3 right usb usb3",
          "4 right-back usb usb2-only USB Keyboard"}},
        {"usb-no-location",
         {"1  usb usb3", "2  usb usb3 DataTraveler 2.0", "3  usb usb3", "4  usb usb3"}},
        {"usb-intel-split",
         {"1 left-back usb-c usb3 SATA SSD", "2 left-front usb-c usb3",
          "3 right usb usb3 Ultra Fit"}},
        // A Type-C class port stays one, whatever its root ports say.
        {"ucsi-laptop",
         {"1 left-back usb-c typec usb3 Portable SSD T7", "2 right usb-c typec usb3"}},
    };
    for (const auto& c : cases) {
        reg::SysfsRegistry r(machine(c.machine));
        std::vector<std::string> got;
        for (const auto& p : Hardware::scan(r)) {
            std::string s = std::to_string(p.number) + " " + p.location;
            // A port built from root-hub ports prints usb or usb-c. A Type-C class port prints
            // "usb-c typec".
            s += p.fromUsb ? (p.usbC ? " usb-c" : " usb") : " usb-c typec";
            s += p.usb2Only ? " usb2-only" : " usb3";
            for (const auto& d : p.devices)
                s += " " + d.name;
            // On every fixture here, a port is active exactly when it has devices.
            EXPECT_EQ(p.active, !p.devices.empty()) << c.machine << " " << s;
            got.push_back(s);
        }
        EXPECT_EQ(got, c.ports) << c.machine;
        EXPECT_EQ(r.liveHandles(), 0u);
    }
}

// Firmware that gives one location to several connectors (seen on a real
// desktop board) joins nothing by it; a peer link still joins, a peer that
// loops back or leads nowhere joins nothing, and odd connect_type values are
// no external port.
TEST(SysfsUsbSide, AmbiguousLocationsAndOddLinksJoinNothing) {
    Tree t;
    // Builds a root hub for a bus at the given speed, with ports numbered from 1. It returns the
    // common prefix of the port folders, so appending "3" names usbN-port3.
    const auto hub = [&](int bus, int speed, int ports) {
        const std::string dir = "sys/devices/pci0000:00/0000:00:14.0/usb" + std::to_string(bus);
        t.file(dir + "/speed", std::to_string(speed));
        t.link("sys/bus/usb/devices/usb" + std::to_string(bus), dir);
        for (int p = 1; p <= ports; ++p)
            t.dir(dir + "/" + std::to_string(bus) + "-0:1.0/usb" + std::to_string(bus) + "-port" +
                  std::to_string(p));
        return dir + "/" + std::to_string(bus) + "-0:1.0/usb" + std::to_string(bus) + "-port";
    };
    // Bus 1 runs at 480 with five ports, and bus 2 at 10000 with three.
    const std::string a = hub(1, 480, 5), b = hub(2, 10000, 3);
    // Bus 1 ports 1 and 2 and bus 2 port 1 share one location, so that location joins none of
    // them. Bus 1 port 3 and bus 2 port 2 share another and are also peers. Bus 1 port 4's type
    // carries an extra newline and port 5 is hardwired, so neither counts, which leaves bus 2 port
    // 3 alone at its location. The result is five ports, the SuperSpeed-only ones numbered last.
    for (const auto& [port, type, location] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {a + "1", "hotplug", "0x80000105"},
             {a + "2", "hotplug", "0x80000105"},
             {a + "3", "hotplug", "0x80000107"},
             {a + "4", "hotplug\n", "0x80000108"},
             {a + "5", "hardwired", "0x80000109"},
             {b + "1", "hotplug", "0x80000105"},
             {b + "2", "hotplug", "0x80000107"},
             {b + "3", "hotplug", "0x80000108"}}) {
        t.file(port + "/connect_type", type);
        t.file(port + "/location", location);
    }
    // Peer links both ways: the one pair that does join.
    t.link(a + "3/peer", b + "2");
    t.link(b + "2/peer", a + "3");
    // A peer link that points to itself. It must neither hang the scan nor join bus 2 port 3 to
    // anything.
    t.rawLink(b + "3/peer", "peer"); // loops
    reg::SysfsRegistry r(t.root());
    std::vector<std::string> got;
    for (const auto& p : Hardware::scan(r)) {
        std::string s = std::to_string(p.number) + (p.usb2Only ? " usb2" : " usb3") + ":";
        for (const auto& h : p.transports)
            s += " " + h;
        got.push_back(s);
    }
    // usb1-port1, usb1-port2 alone; usb1-port3 with usb2-port2; usb2-port1 and
    // usb2-port3 alone, last.
    EXPECT_THAT(got, ElementsAre("1 usb2:", "2 usb2:", "3 usb3:", "4 usb3:", "5 usb3:"));
    EXPECT_EQ(r.liveHandles(), 0u);
}

// Parsing: a table per reader.
TEST(SysfsParse, HexIsStrict) {
    // Hex is read with or without "0x" and in either case, so "1533" gives 0x1533. A sign, a
    // space, a non-hex digit, a second prefix, no digits, or more than 32 bits of value
    // ("0x123456789") each give nullopt.
    const std::pair<const char*, std::optional<std::uint32_t>> table[] = {
        {"0x18002e98", 0x18002e98},
        {"1533", 0x1533},
        {"0x0", 0},
        {"0xFFFFFFFF", 0xffffffff},
        {"a", 0xa},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x123456789", std::nullopt},
        {" 0x1", std::nullopt},
        {"0x1 ", std::nullopt},
        {"1g", std::nullopt},
        {"0x0x1", std::nullopt},
        {"zz", std::nullopt},
    };
    for (const auto& [text, want] : table)
        EXPECT_EQ(sysfs::parseHex(text), want) << text;
}

TEST(SysfsParse, SpeedIsDigitsWithOptionalFraction) {
    // A speed is digits with an optional fraction that has digits on both sides of the point. No
    // sign, exponent, hex or whitespace is allowed, and the value may not exceed 1000000:
    // "1000000" reads, "1000001" does not.
    const std::pair<const char*, std::optional<double>> table[] = {
        {"1.5", 1.5},
        {"12", 12},
        {"480", 480},
        {"5000", 5000},
        {"10000", 10000},
        {"20000", 20000},
        {"unknown", std::nullopt},
        {"", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"-1", std::nullopt},
        {"5000 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"4 80", std::nullopt},
        {"80000", 80000},
        {"1000000", 1e6},
        {"1000001", std::nullopt},
    };
    for (const auto& [text, want] : table)
        EXPECT_EQ(sysfs::parseSpeed(text), want) << text;
    // Numbers out of any real range are no speed, however they are written.
    EXPECT_EQ(sysfs::parseSpeed(std::string(300, '9')), std::nullopt);
    EXPECT_EQ(sysfs::parseSpeed(std::string(400, '9')), std::nullopt);
    EXPECT_EQ(sysfs::parseSpeed("1" + std::string(299, '0') + ".5"), std::nullopt);
}

TEST(SysfsParse, UsbVersionIsMajorDotTwoDigits) {
    // Leading spaces are allowed but not trailing ones. The minor part is exactly two digits and
    // the major one or two, packed as BCD, so "2.10" is 0x0210 and "10.00" is 0x1000.
    const std::pair<const char*, std::optional<std::uint32_t>> table[] = {
        {" 2.10", 0x0210},      {"3.20", 0x0320},       {"1.00", 0x0100},
        {"10.00", 0x1000},      {"2.1", std::nullopt},  {"2.100", std::nullopt},
        {"", std::nullopt},     {".10", std::nullopt},  {"100.00", std::nullopt},
        {"2.1a", std::nullopt}, {"x.10", std::nullopt}, {"2.10 ", std::nullopt},
    };
    for (const auto& [text, want] : table)
        EXPECT_EQ(sysfs::parseUsbVersion(text), want) << text;
}

TEST(SysfsParse, NaturalOrder) {
    // Digit runs compare by value and the rest as text. So "1-10" follows "1-1", "3-1.2" precedes
    // "3-1.10", "port10" follows "port2", names starting with a digit come first, and "sda"
    // precedes "sdb2".
    std::vector<std::string> names = {"sdb10", "port10", "1-10", "sdb2",  "port2", "3-1.10",
                                      "1-1",   "3-1.2",  "2-1",  "port1", "sda"};
    std::sort(names.begin(), names.end(), sysfs::naturalLess);
    EXPECT_THAT(names, ElementsAre("1-1", "1-10", "2-1", "3-1.2", "3-1.10", "port1", "port2",
                                   "port10", "sda", "sdb2", "sdb10"));
}

TEST(SysfsParse, InvalidUtf8BecomesReplacementCharacters) {
    // Valid input passes unchanged. Each invalid byte becomes the three-byte replacement EF BF BD,
    // a cut-short sequence becomes one replacement, an encoded surrogate becomes three (one per
    // byte), and a valid four-byte sequence stays.
    EXPECT_EQ(text::validUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(text::validUtf8("a\xFF"
                              "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(text::validUtf8("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(text::validUtf8("\xED\xA0\x80"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
    EXPECT_EQ(text::validUtf8("\xF0\x9F\x94\x8C"), "\xF0\x9F\x94\x8C");
}

// A tree with one sound port and every oddity around it.
// The power, display and dock facts of the captured machines, through the
// whole scan: port 1 of each.
struct FactsCase {
    // The expected facts of port 1. An empty optional states that the port has none of that kind.
    const char* machine;
    std::optional<Power> power;
    std::optional<Monitor> display;
    std::optional<Dock> dock;
};

class MachineFacts : public ::testing::TestWithParam<FactsCase> {};

// Only the first port may carry power, display or dock facts on these machines; every other port
// must have none.
TEST_P(MachineFacts, FirstPort) {
    const auto& c = GetParam();
    reg::SysfsRegistry r(machine(c.machine));
    const auto ports = Hardware::scan(r);
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports[0].power, c.power);
    EXPECT_EQ(ports[0].display, c.display);
    EXPECT_EQ(ports[0].dock, c.dock);
    for (std::size_t i = 1; i < ports.size(); ++i)
        EXPECT_FALSE(ports[i].power || ports[i].display || ports[i].dock) << ports[i].number;
    EXPECT_EQ(r.liveHandles(), 0u);
}

// Each Supply reads as volts, amps and watts, the watts being the product of the first two in
// every row (20 × 3.25 = 65). Power's first Supply is empty on typec-3a-source, which has no PD
// object.
INSTANTIATE_TEST_SUITE_P(
    Sysfs, MachineFacts,
    ::testing::Values(
        FactsCase{"charger-100w", Power{Supply{20, 5, 100}, Supply{20, 3, 60}}, {}, {}},
        // The EPR fixed offer at position 8 is the top one.
        FactsCase{"charger-140w", Power{Supply{28, 5, 140}, Supply{20, 5, 100}}, {}, {}},
        FactsCase{"charger-65w-no-chip", Power{Supply{20, 3.25, 65}, Supply{20, 3.25, 65}}, {}, {}},
        FactsCase{"typec-3a-source", Power{std::nullopt, Supply{5, 3, 15}}, {}, {}},
        FactsCase{"monitor-edid",
                  Power{Supply{20, 4.5, 90}, Supply{20, 4.5, 90}},
                  Monitor{"DELL U2723QE"},
                  {}},
        FactsCase{"monitor-no-edid", Power{std::nullopt, Supply{15, 3, 45}}, Monitor{}, {}},
        FactsCase{"usb4-dock",
                  {},
                  Monitor{"LG HDR 4K"},
                  Dock{"CalDigit", "TS4", 2, 2e10, true, "d5010000-0082-8c1e-8362-59a4a4b1c109"}},
        FactsCase{"charger-3a", {}, {}, {}}),
    [](const auto& info) {
        // Hyphens become underscores, because gtest names allow only letters, digits and
        // underscores.
        std::string n = info.param.machine;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// Partial and odd power objects, supplies, connectors and USB4 ports: each
// skipped on its own, the sound ones kept.
TEST(SysfsPower, OddObjectsAreSkipped) {
    // Four Type-C ports with odd PD objects, supplies, displays and a USB4 link. Each odd part
    // must be dropped without taking the sound ones with it.
    Tree t;
    const std::string dev = "sys/devices/platform/USBC000:00";
    for (int n = 0; n < 4; ++n) {
        const std::string port = dev + "/typec/port" + std::to_string(n);
        // Only port 0 is a sink, the bracketed word marking the current role. Only port 1 reports
        // "1.5A", which shows as a CurrentLevel of 1500.
        t.file(port + "/power_role", n ? "[source] sink" : "source [sink]");
        t.file(port + "/power_operation_mode", n == 1 ? "1.5A" : "usb_power_delivery");
        t.file(port + "/port" + std::to_string(n) + "-partner/type", "peripheral");
        t.link("sys/class/typec/port" + std::to_string(n), port);
    }
    const std::string caps = "sys/devices/virtual/usb_power_delivery/pd0/source-capabilities";
    // Writes one PDO folder of the port 0 partner's source capabilities, file by file.
    auto pdo = [&](const std::string& dir, std::vector<std::pair<std::string, std::string>> v) {
        for (const auto& [k, x] : v)
            t.file(caps + "/" + dir + "/" + k, x);
    };
    // Only objects 1 and 6 are sound: 2 gives a voltage without a unit, 3 lacks a current, 4 has
    // an impossible maximum voltage, 5 lacks voltages, and "garbage" has no index prefix. The
    // expected column holds exactly two words.
    pdo("1:fixed_supply", {{"voltage", "5000mV"}, {"maximum_current", "3000mA"}});
    pdo("2:fixed_supply", {{"voltage", "9000"}, {"maximum_current", "3000mA"}});
    pdo("3:fixed_supply", {{"voltage", "15000mV"}});
    pdo("4:variable_supply", {{"minimum_voltage", "5000mV"},
                              {"maximum_voltage", "99999999mV"},
                              {"maximum_current", "3000mA"}});
    pdo("5:spr_adjustable_voltage_supply", {{"peak_current", "5000mA"}});
    pdo("garbage", {{"voltage", "20000mV"}, {"maximum_current", "5000mA"}});
    pdo("6:battery", {{"minimum_voltage", "9000mV"},
                      {"maximum_voltage", "20000mV"},
                      {"maximum_power", "60000mW"}});
    // Only port 0's partner has a PD object, so the other three ports show "-".
    t.link(dev + "/typec/port0/port0-partner/usb_power_delivery",
           "sys/devices/virtual/usb_power_delivery/pd0");
    // Supplies: no contract known (0 V, 0 A); garbage; no such connector;
    // another device's name.
    auto psy = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> v) {
        for (const auto& [k, x] : v)
            t.file(dev + "/power_supply/" + name + "/" + k, x);
        t.link("sys/class/power_supply/" + name, dev + "/power_supply/" + name);
    };
    // The supplies' names end in a connector number: 001 and 002 tie to ports 1 and 2, 009 names
    // no existing port, and OTHER001 belongs to another device. Only two supplies remain, and a
    // voltage_now of 0 still reads as "0".
    psy("ucsi-source-psy-USBC000:001", {{"online", "1"},
                                        {"usb_type", "C [PD] PD_PPS"},
                                        {"voltage_now", "0"},
                                        {"current_now", "0"}});
    psy("ucsi-source-psy-USBC000:002",
        {{"online", "yes"}, {"usb_type", "[C] PD"}, {"current_max", "3000000"}});
    psy("ucsi-source-psy-USBC000:009", {{"online", "1"}, {"usb_type", "[C]"}});
    psy("ucsi-source-psy-OTHER001", {{"online", "1"}, {"usb_type", "[C]"}});
    // Displays: one disconnected, one connected with a broken EDID.
    const std::string drm = "sys/devices/pci0000:00/0000:00:02.0/drm/card1";
    // DP-1 is disconnected and linked from port 1. DP-2 is connected, has 100 bytes of 0xff as its
    // EDID and is linked from port 2, so only port 3 (counting from one) has a display.
    t.file(drm + "/card1-DP-1/status", "disconnected");
    t.file(drm + "/card1-DP-2/status", "connected");
    t.file(drm + "/card1-DP-2/edid", std::string(100, '\xff'), false);
    t.link(dev + "/typec/port1/drm_connector", drm + "/card1-DP-1");
    t.link(dev + "/typec/port2/drm_connector", drm + "/card1-DP-2");
    // A USB4 port linked, but no router directory behind it.
    const std::string host = "sys/devices/pci0000:00/0000:00:0d.2/domain0/0-0";
    // Port 3 links a USB4 port whose link reads "usb4", but no router folder lies behind it. There
    // is therefore no Router entry and no dock.
    t.file(host + "/usb4_port1/link", "usb4");
    t.link(dev + "/typec/port3/usb4_port1", host + "/usb4_port1");
    t.link("sys/bus/thunderbolt/devices/0-0", host);

    reg::SysfsRegistry r(t.root());
    EXPECT_EQ(column(r, names::Port, names::SourceCapabilities),
              (std::vector<std::string>{"[0x2c910100,0xf0d00259]", "-", "-", "-"}));
    EXPECT_EQ(column(r, names::Port, names::CurrentLevel),
              (std::vector<std::string>{"-", "1500", "-", "-"}));
    EXPECT_EQ(column(r, names::PowerSupply, names::ParentPortNumber),
              (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(column(r, names::PowerSupply, names::Voltage), (std::vector<std::string>{"0", "-"}));
    EXPECT_EQ(column(r, names::Display, names::ParentPortNumber), (std::vector<std::string>{"3"}));
    EXPECT_THAT(column(r, names::Router, names::ParentPortNumber), IsEmpty());

    const auto ports = Hardware::scan(r);
    ASSERT_EQ(ports.size(), 4u);
    ASSERT_TRUE(ports[0].power);
    // The battery object's 60000 mW at up to 20000 mV gives 20 V × 3 A = 60 W. That outranks the 5
    // V × 3 A = 15 W of the sound fixed object and becomes the offer.
    EXPECT_EQ(ports[0].power->offer, (Supply{20, 3, 60}));
    EXPECT_FALSE(ports[0].power->now); // 0 V x 0 A is no contract
    EXPECT_FALSE(ports[1].power);      // a source, not a sink
    // The broken EDID leaves a Monitor with empty fields rather than dropping the display.
    EXPECT_EQ(ports[2].display, Monitor{});
    EXPECT_FALSE(ports[3].dock);
    EXPECT_EQ(r.liveHandles(), 0u);
}

// What each port of the captured machines can do, and the display and
// battery facts behind the display and charging verdicts.
struct AbilityFactsCase {
    // One row per port checked: the port's index in the scan result, its abilities, whether
    // DisplayPort is offered, the hot-plug reading, and the display and battery facts.
    const char* machine;
    std::size_t port;
    Abilities abilities;
    bool dpOffered;
    std::optional<bool> hpd;
    std::optional<Monitor> display;
    std::optional<Battery> battery;
};

class MachineAbilities : public ::testing::TestWithParam<AbilityFactsCase> {};

TEST_P(MachineAbilities, ThePortsOwnFacts) {
    const auto& c = GetParam();
    reg::SysfsRegistry r(machine(c.machine));
    const auto ports = Hardware::scan(r);
    // Makes sure the row's index exists before ports[c.port] is read.
    ASSERT_GT(ports.size(), c.port);
    const PortState& p = ports[c.port];
    EXPECT_EQ(p.abilities, c.abilities);
    EXPECT_EQ(p.dpOffered, c.dpOffered);
    EXPECT_EQ(p.hpd, c.hpd);
    EXPECT_EQ(p.display, c.display);
    EXPECT_EQ(p.battery, c.battery);
    EXPECT_EQ(r.liveHandles(), 0u);
}

// Shared expectations. The first sets all five fields, the second only the first two, and the
// third the first two plus the two numbers.
const Abilities everything{true, true, true, 100, 15};
const Abilities thinkpad{true, true, {}, {}, {}};
const Abilities ownPower{true, true, {}, 100, 15};

INSTANTIATE_TEST_SUITE_P(
    Sysfs, MachineAbilities,
    ::testing::Values(
        AbilityFactsCase{"port-abilities", 0, everything, false, {}, {}, {}},
        AbilityFactsCase{"port-abilities", 1, Abilities{}, false, {}, {}, {}},
        // Only a vendor mode: no DisplayPort, no Thunderbolt.
        AbilityFactsCase{
            "port-abilities", 2, Abilities{false, false, {}, {}, {}}, true, {}, {}, {}},
        AbilityFactsCase{
            "display-usb2-cable", 0, Abilities{false, false, {}, {}, {}}, true, {}, {}, {}},
        AbilityFactsCase{"monitor-dark", 0, thinkpad, true, false, Monitor{}, {}},
        AbilityFactsCase{
            "monitor-dark", 1, thinkpad, true, true, Monitor{"DELL U2723QE", true}, {}},
        AbilityFactsCase{"monitor-dark", 2, thinkpad, true, true, Monitor{"LG HDR 4K"}, {}},
        AbilityFactsCase{
            "charge-limit", 0, ownPower, false, {}, {}, Battery{"Not charging", 80, 80}},
        // The battery goes on the port with the charger only.
        AbilityFactsCase{"charge-limit", 1, ownPower, false, {}, {}, {}},
        AbilityFactsCase{
            "charger-weak", 0, ownPower, false, {}, {}, Battery{"Discharging", 45, {}}},
        AbilityFactsCase{"charger-strong", 0, ownPower, false, {}, {}, Battery{"Charging", 55, 80}},
        // A machine from before: nothing listed, nothing known.
        AbilityFactsCase{"monitor-edid", 0, Abilities{}, true, true, Monitor{"DELL U2723QE"}, {}},
        // A USB4 port tied to each port, its link "usb4" or "none".
        AbilityFactsCase{"usb4-tbt4", 0, Abilities{{}, {}, true, {}, {}}, false, {}, {}, {}},
        AbilityFactsCase{"usb4-tbt4", 1, Abilities{{}, {}, true, {}, {}}, true, {}, Monitor{}, {}}),
    [](const auto& info) {
        // Machine plus port index with hyphens made underscores, so charge-limit port 1 becomes
        // charge_limit_1.
        std::string n = std::string(info.param.machine) + "_" + std::to_string(info.param.port);
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// Port modes, port PD objects, hot-plug detect and batteries that do not
// hold together: each skipped on its own.
TEST(SysfsAbilities, OddModesObjectsAndBatteriesAreSkipped) {
    Tree t;
    // A single sink port with odd modes, PD objects, a hot-plug reading and batteries. Only the
    // sound parts may reach the columns and the scan.
    const std::string port = "sys/devices/platform/USBC000:00/typec/port0";
    t.file(port + "/power_role", "source [sink]");
    t.link("sys/class/typec/port0", port);
    // Modes: a sound one, an upper-case SVID, one too long, a name that is no mode.
    t.file(port + "/port0.0/svid", "17ef");
    t.file(port + "/port0.1/svid", "FF01");
    t.file(port + "/port0.2/svid", "08087");
    t.file(port + "/port0.x/svid", "8087");
    // The port's PD object: a sink object with only a maximum (no operational
    // current) is skipped; a source object without entries is unknown.
    const std::string pd = "sys/devices/virtual/usb_power_delivery/pd0";
    // Sink object 1 is sound, object 2 has only a maximum and is skipped, and object 3 is a 45000
    // mW battery object, matching the 45 in the expected abilities.
    t.file(pd + "/sink-capabilities/1:fixed_supply/voltage", "5000mV");
    t.file(pd + "/sink-capabilities/1:fixed_supply/operational_current", "3000mA");
    t.file(pd + "/sink-capabilities/2:fixed_supply/voltage", "20000mV");
    t.file(pd + "/sink-capabilities/2:fixed_supply/maximum_current", "5000mA");
    t.file(pd + "/sink-capabilities/3:battery/minimum_voltage", "5000mV");
    t.file(pd + "/sink-capabilities/3:battery/maximum_voltage", "20000mV");
    t.file(pd + "/sink-capabilities/3:battery/operational_power", "45000mW");
    // An empty source-capabilities folder, which the test treats as unknown.
    t.dir(pd + "/source-capabilities");
    t.link(port + "/usb_power_delivery", pd);
    // A partner monitor whose hot-plug detect reads neither 0 nor 1.
    const std::string mode = port + "/port0-partner/port0-partner.0";
    // The partner has an active ff01 mode, so DisplayPort counts as offered. Its hpd reads
    // "maybe", so hpd stays nullopt rather than false.
    t.file(mode + "/svid", "ff01");
    t.file(mode + "/active", "yes");
    t.file(mode + "/displayport/hpd", "maybe");
    t.link("sys/class/typec/port0-partner", port + "/port0-partner");
    // Batteries: one of another type, one named otherwise, one with a
    // capacity beyond 100 and no limit.
    const std::string acpi = "sys/devices/LNXSYSTM:00/LNXSYBUS:00";
    // Writes a power supply with a type and the given files, and links it into the power_supply
    // class.
    auto battery = [&](const std::string& name, const std::string& type,
                       std::vector<std::pair<std::string, std::string>> v) {
        t.file(acpi + "/" + name + "/type", type);
        for (const auto& [k, x] : v)
            t.file(acpi + "/" + name + "/" + k, x);
        t.link("sys/class/power_supply/" + name, acpi + "/" + name);
    };
    // The first supply is not of type Battery, and the second is a battery the column leaves out.
    // BAT1 remains, listed with its status despite a capacity of 180 and a threshold that is no
    // number.
    battery("BAT0", "Mains", {{"status", "Discharging"}, {"capacity", "50"}});
    battery("hidpp_battery_0", "Battery", {{"status", "Discharging"}, {"capacity", "5"}});
    battery("BAT1", "Battery",
            {{"status", "Not charging"},
             {"capacity", "180"},
             {"charge_control_end_threshold", "eighty"}});

    reg::SysfsRegistry r(t.root());
    EXPECT_EQ(column(r, names::Port, names::PortModes), (std::vector<std::string>{"[17ef,ff01]"}));
    EXPECT_EQ(column(r, names::Battery, names::BatteryStatus),
              (std::vector<std::string>{"Not charging"}));
    const auto ports = Hardware::scan(r);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].abilities, (Abilities{true, false, {}, 45, {}}));
    EXPECT_TRUE(ports[0].dpOffered);
    EXPECT_EQ(ports[0].hpd, std::nullopt);
    EXPECT_EQ(r.liveHandles(), 0u);
}

// A connector that links to its port when the port has no link of its own:
// found from the connector's side, switched off in the desktop's settings.
TEST(SysfsDisplays, FoundFromTheConnectorsSide) {
    Tree t;
    // Two Type-C ports with partners. The DRM connectors link to the ports through
    // typec_connector, while the ports link to no connector.
    const std::string typec = "sys/devices/platform/USBC000:00/typec";
    const std::string drm = "sys/devices/pci0000:00/0000:00:02.0/drm/card1";
    for (int n = 0; n < 2; ++n) {
        const std::string port = typec + "/port" + std::to_string(n);
        t.file(port + "/port" + std::to_string(n) + "-partner/type", "ama");
        t.link("sys/class/typec/port" + std::to_string(n), port);
    }
    t.file(drm + "/card1-DP-1/status", "connected");
    // DP-1 is connected but disabled. Port 2 expects Monitor{"", true}: no name, since there is no
    // EDID, with the second field set.
    t.file(drm + "/card1-DP-1/enabled", "disabled");
    t.link(drm + "/card1-DP-1/typec_connector", typec + "/port1");
    t.link("sys/class/drm/card1-DP-1", drm + "/card1-DP-1");
    // Disconnected: no display, though it links to port 0.
    t.file(drm + "/card1-DP-2/status", "disconnected");
    t.link(drm + "/card1-DP-2/typec_connector", typec + "/port0");
    t.link("sys/class/drm/card1-DP-2", drm + "/card1-DP-2");

    reg::SysfsRegistry r(t.root());
    const auto ports = Hardware::scan(r);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_FALSE(ports[0].display);
    EXPECT_EQ(ports[1].display, (Monitor{"", true}));
    EXPECT_EQ(r.liveHandles(), 0u);
}

// SetUp gives each TEST_F a fresh copy of this tree. It holds two sound Type-C ports among
// dangling, looping and escaping links, unreadable device files, looping block holders and a
// damaged mount table.
class BadTree : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string typec = "sys/devices/platform/USBC000:00/typec";
        const std::string hc = "sys/devices/pci0000:00/0000:00:14.0/usb1";
        const std::string rootPort = hc + "/1-0:1.0/usb1-port1";
        // port0: sound, with a location that is not UTF-8.
        t.file(typec + "/port0/physical_location/panel", "l\xFF"
                                                         "eft");
        t.file(typec + "/port0/port0-partner/type", "peripheral");
        t.link("sys/class/typec/port0", typec + "/port0");
        t.link("sys/class/typec/port0-partner", typec + "/port0/port0-partner");
        // The root port and the Type-C port link to each other, which ties usb1's devices to port
        // 1.
        t.dir(rootPort);
        t.link(typec + "/port0/usb1-port1", rootPort);
        t.link(rootPort + "/connector", typec + "/port0");
        // Its cable identity has a non-hex file.
        for (const char* f : {"id_header", "product", "product_type_vdo1", "product_type_vdo2",
                              "product_type_vdo3"})
            t.file(typec + "/port0/port0-cable/identity/" + f, "0x18002e98");
        t.file(typec + "/port0/port0-cable/identity/cert_stat", "zz");
        t.link("sys/class/typec/port0-cable", typec + "/port0/port0-cable");
        // Dangling, looping, a file, an escape, and an absolute target inside the tree.
        t.rawLink("sys/class/typec/port1", "../../devices/gone/port1");
        t.rawLink("sys/class/typec/port2", "loop-a");
        t.rawLink("sys/class/typec/loop-a", "loop-b");
        t.rawLink("sys/class/typec/loop-b", "loop-a");
        t.file("sys/class/typec/port3", "not a directory");
        std::filesystem::create_directories(t.outside() / "port5");
        t.rawLink("sys/class/typec/port5", "../../../../../../../../../port5");
        t.file(typec + "/port4/physical_location/panel", "right");
        // The absolute target is taken below the root, so port4 is found and reported as port 5.
        t.rawLink("sys/class/typec/port4", "/" + typec + "/port4");
        // Links to the class folder itself, its parent and the root: no ports.
        t.rawLink("sys/class/typec/port8", ".");
        t.rawLink("sys/class/typec/port9", "..");
        t.rawLink("sys/class/typec/port10", "/");
        // A short but valid identity with one over-long field.
        for (const char* f :
             {"id_header", "cert_stat", "product", "product_type_vdo2", "product_type_vdo3"})
            t.file(typec + "/port4/port4-cable/identity/" + f, "0x1");
        t.file(typec + "/port4/port4-cable/identity/product_type_vdo1", "0x123456789");
        t.link("sys/class/typec/port4-cable", typec + "/port4/port4-cable");
        // A short identity: three of the six files.
        for (const char* f : {"id_header", "cert_stat", "product"})
            t.file(typec + "/port7/port7-cable/identity/" + f, "0x18002e98");
        t.link("sys/class/typec/port7-cable", typec + "/port7/port7-cable");
        // identity is a plain file, so port6's cable is no entry at all. CablePlug therefore lists
        // ports 1, 5 and 8, which are port0, port4 and port7 counted from one.
        t.file(typec + "/port6/port6-cable/identity", "a file");
        t.link("sys/class/typec/port6-cable", typec + "/port6/port6-cable");

        t.file(hc + "/speed", "480");
        t.link("sys/bus/usb/devices/usb1", hc);
        // Creates a device folder with a speed and an optional product, and links it into the bus
        // listing. newline is passed on to t.file.
        auto device = [&](const std::string& name, const std::string& speed,
                          std::optional<std::string> product, bool newline = true) {
            t.file(hc + "/" + name + "/speed", speed, newline);
            if (product) t.file(hc + "/" + name + "/product", *product, newline);
            t.link("sys/bus/usb/devices/" + name, hc + "/" + name);
        };
        // Neither "Unknown speed" nor "Padded speed" is among the expected device names.
        device("1-1", "unknown", "Unknown speed");
        // Two invalid bytes, each expected back as a replacement character.
        device("1-1.2", "480", std::string("Stick \xFF\xFE"));
        // A 5000-byte name, expected back cut to 4096 bytes.
        device("1-1.3", "480", std::string(5000, 'A'), false);
        device("1-1.4", "480" + std::string(5000, ' '), "Padded speed");
        // A bus entry whose target folder is never made.
        t.rawLink("sys/bus/usb/devices/1-1.5",
                  "../../../devices/pci0000:00/0000:00:14.0/usb1/1-1.5");
        device("1-1.6", "12", std::nullopt);
        // A FIFO as the product. Opening it for reading in the plain blocking way would wait for a
        // writer that never comes, so the scan finishing shows it was not read that way.
        mkfifo(t.path(hc + "/1-1.6/product").c_str(), 0600);
        device("1-1.7", "12", std::nullopt);
        // A folder where the product file should be.
        t.dir(hc + "/1-1.7/product");
        device("1-1.8", "5000", std::nullopt);
        // Not a device: a product name that points outside the root.
        t.rawLink(hc + "/1-1.8/product", "../../../../../../../../../../secret");
        { std::ofstream(t.outside() / "secret") << "secret\n"; }

        // A disk on 1-1.2 whose partition's holders loop through two dm devices.
        const std::string disk = hc + "/1-1.2/1-1.2:1.0/host0/target0:0:0/0:0:0:0/block/sda";
        // sda and sda1 under device 1-1.2, each with its device numbers, plus two dm devices whose
        // holders loop: sda1 → dm-0 → dm-1 → dm-0, and dm-1 back to sda1.
        t.file(disk + "/dev", "8:0");
        t.file(disk + "/sda1/dev", "8:1");
        t.file("sys/devices/virtual/block/dm-0/dev", "254:0");
        t.file("sys/devices/virtual/block/dm-1/dev", "254:1");
        t.link(disk + "/sda1/holders/dm-0", "sys/devices/virtual/block/dm-0");
        t.link("sys/devices/virtual/block/dm-0/holders/dm-1", "sys/devices/virtual/block/dm-1");
        t.link("sys/devices/virtual/block/dm-1/holders/dm-0", "sys/devices/virtual/block/dm-0");
        t.link("sys/devices/virtual/block/dm-1/holders/sda1", disk + "/sda1");
        // b[3] is '1' for "sda1" and the terminator for "sda", so sda links to the disk and sda1
        // to its partition.
        for (const char* b : {"sda", "sda1"})
            t.link(std::string("sys/class/block/") + b, disk + (b[3] ? "/sda1" : ""));
        t.link("sys/class/block/dm-0", "sys/devices/virtual/block/dm-0");
        t.link("sys/class/block/dm-1", "sys/devices/virtual/block/dm-1");
        // These map device numbers to dm-0 and dm-1, which is how mount lines naming 254:0 and
        // 254:1 find them.
        t.link("sys/dev/block/254:0", "sys/devices/virtual/block/dm-0");
        t.link("sys/dev/block/254:1", "sys/devices/virtual/block/dm-1");

        // Garbage, empty, short and binary lines are skipped. \011 and \134 undo to a tab and a
        // backslash, while "\9" and "\04e" are not three octal digits and stay as written. 8:1 is
        // sda1, and the share on 0:99 is keyed by "x", the last word of its source.
        t.file("proc/self/mountinfo",
               "garbage\n"
               "\n"
               "1 2 3\n"
               "40 1 254:0 / /media/alice/Tab\\011Name\\134x rw - ext4 /dev/mapper/a rw\n"
               "41 1 254:1 / /media/alice/Bad\\9\\04escape rw - ext4 /dev/mapper/b rw\n"
               "\x01\x02\xff\xfe binary\n"
               "42 1 8:1 / /media/alice/Gone\\040Partition rw - vfat /dev/sda1 rw\n"
               "43 1 0:99 / /media/alice/No\\040Device rw - fuse.sshfs host:/x rw",
               false);
    }
    Tree t;
};

TEST_F(BadTree, ScanKeepsTheSoundPortsAndReleasesEverything) {
    // The same where openat2 is missing and every open is walked by hand.
    for (sysfs::Openat2 call : {sysfs::Openat2(sysfs::systemOpenat2), sysfs::Openat2(noOpenat2)}) {
        SCOPED_TRACE(call == noOpenat2 ? "by hand" : "openat2");
        reg::SysfsRegistry r(t.root(), nullptr, call);
        const auto ports = Hardware::scan(r);
        EXPECT_EQ(r.liveHandles(), 0u);
        // Two ports survive, port 1 and port 5, in both passes.
        ASSERT_EQ(ports.size(), 2u);

        const PortState& p = ports[0];
        EXPECT_EQ(p.number, 1);
        EXPECT_TRUE(p.active);
        EXPECT_EQ(p.location, "");
        EXPECT_FALSE(p.cable);
        // The fallback device name follows the language in use.
        const std::string usbDevice = german() ? "USB-Gerät" : "USB device";
        std::vector<std::string> names;
        for (const auto& d : p.devices)
            names.push_back(d.name);
        // In natural order: the invalid bytes replaced, the long name cut to 4096, and three
        // devices with the fallback name where no product could be read.
        EXPECT_THAT(names, ElementsAre("Stick \xEF\xBF\xBD\xEF\xBF\xBD", std::string(4096, 'A'),
                                       usbDevice, usbDevice, usbDevice));
        // Depth first, each volume once although the holders loop.
        EXPECT_THAT(p.devices[0].volumes,
                    ElementsAre("Gone Partition", "Tab\tName\\x", "Bad\\9\\04escape"));

        EXPECT_EQ(ports[1].number, 5); // the absolute link resolved below the root
        EXPECT_EQ(ports[1].location, "right");
        // port4's cable identity is not sound, so there is no cable here either.
        EXPECT_FALSE(ports[1].cable);
    }
}

// Non-hex, over-long and missing identity files leave the metadata out; a
// cable whose identity/ is a file is no entry at all.
TEST_F(BadTree, CableIdentityIsAllOrNothing) {
    reg::SysfsRegistry r(t.root());
    // Cable entries exist for ports 1, 5 and 8 despite their broken identities, and each shows "-"
    // as metadata.
    EXPECT_THAT(column(r, names::CablePlug, names::ParentPortNumber), ElementsAre("1", "5", "8"));
    EXPECT_THAT(column(r, names::CablePlug, names::Metadata), ElementsAre("-", "-", "-"));
}

TEST_F(BadTree, MountTableSkipsGarbageLines) {
    reg::SysfsRegistry r(t.root());
    // Four entries survive the garbage. The share keyed by "x" matches no block device.
    EXPECT_EQ(Hardware::mounts(r), (Hardware::MountMap{{"dm-0", "Tab\tName\\x"},
                                                       {"dm-1", "Bad\\9\\04escape"},
                                                       {"sda1", "Gone Partition"},
                                                       {"x", "No Device"}}));
}

// Deletes the whole tree from inside the first visit. The property reads, child walks and full
// scan that follow must not throw, and no handle may be left.
TEST_F(BadTree, VanishingTreeMidScan) {
    reg::SysfsRegistry r(t.root());
    int seen = 0;
    Hardware::each(r, names::Port, [&](const reg::Handle& e) {
        ++seen;
        t.remove("sys");
        EXPECT_NO_THROW((void)r.property(e, names::TransportsActive));
        EXPECT_NO_THROW((void)r.property(e, names::PortLocation));
        auto it = r.children(e);
        ASSERT_TRUE(it);
        while (reg::Handle c = r.next(*it))
            (void)r.property(c, names::BsdName);
    });
    // Both ports are visited although the tree is gone after the first, so the second port was
    // already known when the tree vanished.
    EXPECT_EQ(seen, 2);
    EXPECT_NO_THROW((void)Hardware::scan(r));
    EXPECT_EQ(r.liveHandles(), 0u);
}

TEST_F(BadTree, DumpPrintsOneLinePerSoundPort) {
    // Runs the built program with --dump on this tree through PLUGSCOPE_ROOT, with DISPLAY and
    // WAYLAND_DISPLAY given as nullopt.
    const auto r = runProgram({PLUGSCOPE_BINARY, "--dump"}, {{"PLUGSCOPE_ROOT", t.root()},
                                                             {"DISPLAY", std::nullopt},
                                                             {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, 0);
    // Exactly two newlines, one per sound port. There is no tab even though one volume name holds
    // a tab.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_EQ(r.out.find('\t'), std::string::npos);
}

// A Type-C port that shows no USB port links of its own is still found
// through the root ports' "connector" links.
TEST(SysfsHostPorts, FoundThroughTheConnectorLinkAlone) {
    Tree t;
    // The port has a data role but no link to any root port. Only usb2-port2 links to it, through
    // connector.
    const std::string port = "sys/devices/platform/USBC000:00/typec/port3";
    const std::string hub = "sys/devices/pci0000:00/0000:00:14.0/usb2";
    t.file(port + "/data_role", "[host] device");
    t.link("sys/class/typec/port3", port);
    t.file(hub + "/speed", "10000");
    t.link("sys/bus/usb/devices/usb2", hub);
    // usb2-port1 has no connector link and stays out.
    t.dir(hub + "/2-0:1.0/usb2-port1");
    t.link(hub + "/2-0:1.0/usb2-port2/connector", port);
    t.file(hub + "/2-2/speed", "5000");
    t.link("sys/bus/usb/devices/2-2", hub + "/2-2");
    reg::SysfsRegistry r(t.root());
    // port3 counted from one is port 4, shown as "0x04".
    EXPECT_THAT(column(r, names::HostPort, names::UsbCPortNumber), ElementsAre("0x04"));
    const auto ports = Hardware::scan(r);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].number, 4);
    EXPECT_EQ(ports[0].devices.size(), 1u);
    // Device 2-2 at 5000 on the 10000 bus gives the port a USB3 transport.
    EXPECT_THAT(ports[0].transports, ElementsAre("USB3"));
}

// A speed no link reaches (300 digits) is no speed: the device counts as one
// whose speed cannot be read, and no number of it reaches the report.
TEST(SysfsHostPorts, ASpeedOutOfAnyRangeIsAbsent) {
    // Builds a one-port tree whose only device has the given speed text, then scans it.
    const auto scan = [](const std::string& speed) {
        Tree t;
        const std::string port = "sys/devices/platform/USBC000:00/typec/port0";
        const std::string hub = "sys/devices/pci0000:00/0000:00:14.0/usb2";
        t.file(port + "/data_role", "[host] device");
        t.link("sys/class/typec/port0", port);
        t.file(hub + "/speed", "10000");
        t.link("sys/bus/usb/devices/usb2", hub);
        t.link(hub + "/2-0:1.0/usb2-port1/connector", port);
        t.file(hub + "/2-1/speed", speed);
        t.file(hub + "/2-1/product", "Huge");
        t.link("sys/bus/usb/devices/2-1", hub + "/2-1");
        reg::SysfsRegistry r(t.root());
        return Hardware::scan(r);
    };
    // The same tree with 300 nines, "unknown" and "5000" as the speed. The last shows the tree
    // yields a device when its speed is sound.
    const auto huge = scan(std::string(300, '9')), unknown = scan("unknown"), fast = scan("5000");
    ASSERT_EQ(huge.size(), 1u);
    ASSERT_EQ(fast.size(), 1u);
    EXPECT_EQ(fast[0].devices.size(), 1u); // the tree itself is sound
    // The huge speed is treated like "unknown": same device count and same speed text.
    EXPECT_EQ(huge[0].devices.size(), unknown[0].devices.size());
    EXPECT_EQ(huge[0].speedText(), unknown[0].speedText());
    // No device may carry a speed near the 300-digit value.
    for (const Device& d : huge[0].devices)
        EXPECT_LT(d.bps, 1e12);
}

// The no-ports line looks at sys/class/typec as the scan does: a link that
// leads out of the root (absolute, or by "..") is followed inside it only.
TEST(SysfsRoot, TheNoPortsLineNeverLooksOutsideTheRoot) {
    // The class folder links to an empty folder outside the root, by absolute path or by a
    // relative one. With nothing at that path inside the root, look must report the class as
    // missing.
    for (const bool absolute : {true, false}) {
        SCOPED_TRACE(absolute ? "absolute" : "relative");
        Tree t;
        const auto empty = t.outside() / "empty-class";
        std::filesystem::create_directories(empty);
        t.dir("sys/class");
        t.rawLink("sys/class/typec",
                  absolute ? empty.string() : "../../../../../../../../.." + empty.string());
        EXPECT_EQ(NoPorts::look(t.root()), NoPorts::Typec::Missing);
        // Inside the root the same links lead where the scan goes.
        t.dir(empty.relative_path().string() + "/port0");
        EXPECT_EQ(NoPorts::look(t.root()), NoPorts::Typec::Unreadable);
    }
    Tree t;
    // A link to "/" means the root itself, which is no class folder, and reads as Unreadable.
    t.rawLink("sys/class/typec", "/");
    EXPECT_EQ(NoPorts::look(t.root()), NoPorts::Typec::Unreadable); // the root itself
}

TEST(SysfsRoot, MissingRootGivesNoPorts) {
    // A root that does not exist yields no ports, no mounts and no live handles, rather than an
    // error.
    reg::SysfsRegistry r("/nonexistent/plugscope/root");
    EXPECT_THAT(Hardware::scan(r), IsEmpty());
    EXPECT_THAT(Hardware::mounts(r), IsEmpty());
    EXPECT_EQ(r.liveHandles(), 0u);
}

} // namespace
