// The port scan, port location and volume walk on the in-memory registry.

#include "hardware/fake/fake_registry.h"
#include "hardware/hardware.h"
#include "model/lang.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

#include <limits>

namespace {

using reg::Dict;
using reg::FakeRegistry;
using reg::Value;

// Little-endian bytes of one 32-bit word, the form VDOs and capability words take in these tests.
reg::Bytes le(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

reg::Bytes bytes(std::string_view s) {
    return reg::Bytes(s.begin(), s.end());
}

// A small machine: ports, cable components, host ports, USB devices and media.
struct Machine {
    FakeRegistry r;

    // Adds a USB-C port numbered n with an active flag and UUID, optionally under parent; returns
    // its handle so tests can set more properties.
    int port(std::int64_t n, bool active = true, std::string uuid = "u", int parent = -1) {
        return r.add("IOPort",
                     Dict{{"Description", Value("Port-USB-C@" + std::to_string(n))},
                          {"PortNumber", Value::integer(n)},
                          {"ConnectionActive", Value(active)},
                          {"ConnectionUUID", Value(std::move(uuid))}},
                     parent);
    }
    void cable(std::int64_t port, std::uint32_t vdo, std::optional<std::int64_t> type = 3) {
        // Four VDO words, of which only the fourth carries the value under test; the first three
        // are zero.
        Dict meta{{"VDOs", Value(std::vector<reg::Bytes>{le(0), le(0), le(0), le(vdo)})}};
        // Passing nullopt leaves Product Type out entirely.
        if (type) meta.emplace("Product Type", Value::integer(*type));
        r.add("IOPortTransportComponentCCUSBPDSOPp",
              Dict{{"ParentPortTypeDescription", Value("USB-C")},
                   {"ParentPortNumber", Value::integer(port)},
                   {"Metadata", Value(std::move(meta))}});
    }
    // Maps the host port's locationID to a USB-C port number held as a single byte.
    void hostPort(std::uint32_t loc, std::uint8_t port) {
        r.add("AppleUSBHostPort", Dict{{"locationID", Value::integer(loc)},
                                       {"usb-c-port-number", Value(reg::Bytes{port})}});
    }
    // A USB device at loc; speed and name are each left out when nullopt, to test how the scan
    // copes.
    int device(std::uint32_t loc, std::optional<double> bps, std::optional<std::string> name,
               int parent = -1) {
        Dict d{{"locationID", Value::integer(loc)}};
        if (bps) d.emplace("UsbLinkSpeed", Value::real(*bps));
        if (name) d.emplace("USB Product Name", Value(*name));
        return r.add("IOUSBHostDevice", std::move(d), parent);
    }
    // A storage interface level (not a medium) between a device and its disk.
    int node(int parent) { return r.add("IOSCSIPeripheralDeviceNub", {}, parent); }
    // A medium named by its BSD name; nesting media under media models partitions and holders.
    int media(std::string bsd, int parent) {
        return r.add("IOMedia", Dict{{"BSD Name", Value(std::move(bsd))}}, parent);
    }
    // Adds a power supply reading for a port, in millivolts and milliamps.
    void supply(std::int64_t port, double mv, double ma) {
        r.add("IOPortPowerSupply", Dict{{"ParentPortNumber", Value::integer(port)},
                                        {"Voltage", Value::real(mv)},
                                        {"Current", Value::real(ma)}});
    }
    void display(std::int64_t port, std::optional<reg::Bytes> edid) {
        Dict d{{"ParentPortNumber", Value::integer(port)}};
        if (edid) d.emplace("IODisplayEDID", Value(std::move(*edid)));
        r.add("IODisplayConnect", std::move(d));
    }
};

// An EDID base block naming the monitor "U2723QE".
reg::Bytes namedEdid() {
    // A 128-byte block with the standard header, manufacturer and product, the name descriptor in
    // the first slot at 54, and the checksum fixed at byte 127.
    reg::Bytes b(128, 0);
    const std::uint8_t head[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0x10, 0xac, 0x26, 0x42};
    std::copy(std::begin(head), std::end(head), b.begin());
    const std::uint8_t name[] = {0, 0, 0, 0xfc, 0, 'U', '2', '7', '2', '3', 'Q', 'E', '\n'};
    std::copy(std::begin(name), std::end(name), b.begin() + 54);
    std::uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = std::uint8_t(sum + b[i]);
    b[127] = std::uint8_t(-sum);
    return b;
}

std::vector<std::int64_t> numbers(const std::vector<PortState>& ports) {
    std::vector<std::int64_t> out;
    for (const auto& p : ports)
        out.push_back(p.number);
    return out;
}

// Devices only attach to ports, so with no IOPort the result is empty; liveHandles at zero shows
// every handle the scan took was released.
TEST(Scan, NoPortsMeansEmptyListEvenWithDevices) {
    Machine m;
    m.hostPort(0x01000000, 1);
    m.device(0x01100000, 5e9, "Disk");
    EXPECT_TRUE(Hardware::scan(m.r).empty());
    EXPECT_EQ(m.r.liveHandles(), 0u);
}

TEST(Scan, PortsSortedByNumberLaterDuplicateWins) {
    Machine m;
    m.port(3);
    m.port(1, false, "old");
    m.port(2);
    // Port 1 appears twice; the second record, active with uuid "new", is the one kept.
    m.port(1, true, "new");
    // Not a USB-C port, and a port without a number.
    m.r.add("IOPort",
            Dict{{"Description", Value("Port-MagSafe@1")}, {"PortNumber", Value::integer(9)}});
    // No PortNumber, so this port is dropped.
    m.r.add("IOPort", Dict{{"Description", Value("Port-USB-C@7")}});
    // A description stored as bytes rather than text is not read as USB-C.
    m.r.add("IOPort",
            Dict{{"Description", Value(reg::Bytes{'P'})}, {"PortNumber", Value::integer(8)}});
    const auto ports = Hardware::scan(m.r);
    // Sorted by number whatever the insertion order, with the MagSafe, numberless and
    // byte-described ports left out.
    EXPECT_EQ(numbers(ports), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(ports[0].active);
    EXPECT_EQ(ports[0].uuid, "new");
}

TEST(Scan, FieldsAndDefaults) {
    Machine m;
    const int e = m.r.add(
        "IOPort", Dict{{"Description", Value("Port-USB-C@5")},
                       {"PortNumber", Value::real(5.9)},
                       {"ConnectionActive", Value("yes")}, // wrong kind
                       {"TransportsActive", Value(std::vector<std::string>{"USB3", "CIO"})}});
    (void)e;
    const auto ports = Hardware::scan(m.r);
    ASSERT_EQ(ports.size(), 1u);
    // The real 5.9 is read as 5, a ConnectionActive of the wrong kind counts as inactive, and a
    // missing UUID becomes empty.
    EXPECT_EQ(ports[0].number, 5);
    EXPECT_FALSE(ports[0].active);
    EXPECT_EQ(ports[0].uuid, "");
    EXPECT_EQ(ports[0].transports, (std::vector<std::string>{"USB3", "CIO"}));
    // CIO among the active transports makes the port Thunderbolt.
    EXPECT_TRUE(ports[0].isThunderbolt());
}

TEST(Scan, CableComponents) {
    Machine m;
    m.port(1);
    m.port(2);
    m.port(3);
    m.cable(1, 0x11082043);               // 40 Gb/s, 100 W
    m.cable(2, 0x11082043, std::nullopt); // no product type: decodes to none
    m.cable(3, 0x11082043);
    m.cable(3, 0x00000000, 0); // later component overrides, even with none
    m.cable(9, 0x11082043);    // no such port
    // Wrong parent type and a metadata without a VDO list are skipped.
    m.r.add("IOPortTransportComponentCCUSBPDSOPp",
            Dict{{"ParentPortTypeDescription", Value("Lightning")},
                 {"ParentPortNumber", Value::integer(2)},
                 {"Metadata", Value(Dict{{"VDOs", Value(std::vector<reg::Bytes>{})},
                                         {"Product Type", Value::integer(3)}})}});
    // A VDOs value that is not a list: this component is skipped, and port 1 keeps its earlier
    // cable.
    m.r.add("IOPortTransportComponentCCUSBPDSOPp",
            Dict{{"ParentPortTypeDescription", Value("USB-C")},
                 {"ParentPortNumber", Value::integer(1)},
                 {"Metadata", Value(Dict{{"VDOs", Value("not a list")}})}});
    const auto ports = Hardware::scan(m.r);
    ASSERT_EQ(ports.size(), 3u);
    ASSERT_TRUE(ports[0].cable);
    EXPECT_EQ(ports[0].cable->speed, "40 Gb/s");
    EXPECT_EQ(ports[0].cable->watts, 100);
    EXPECT_FALSE(ports[1].cable);
    // Port 3's later all-zero component with product type 0 replaced its good cable with none.
    EXPECT_FALSE(ports[2].cable);
}

TEST(Scan, CableRevisionTwoIsNeverRatedAt240W) {
    Machine m;
    m.port(1);
    // Whatever the cable word says, PD Revision "2.0" keeps the rating at 100 W.
    m.r.add("IOPortTransportComponentCCUSBPDSOPp",
            Dict{{"ParentPortTypeDescription", Value("USB-C")},
                 {"ParentPortNumber", Value::integer(1)},
                 {"Metadata", Value(Dict{{"VDOs", Value(std::vector<reg::Bytes>{
                                                      le(0x18002e98), le(0x1533), le(0x10200),
                                                      le(0xc10827d0), le(0), le(0)})},
                                         {"Product Type", Value::integer(3)},
                                         {"PD Revision", Value("2.0")}})}});
    const auto ports = Hardware::scan(m.r);
    ASSERT_TRUE(ports[0].cable);
    EXPECT_EQ(ports[0].cable->watts, 100);
}

TEST(Scan, DevicesAttachByBus) {
    Machine m;
    m.port(1);
    m.port(2);
    m.hostPort(0x01000000, 1);
    m.hostPort(0x02000000, 2);
    m.hostPort(0x03000000, 7); // a port number without a record
    m.hostPort(0x04000000, 2);
    // An empty port-number byte string, so devices on bus 5 find no port.
    m.r.add("AppleUSBHostPort", Dict{{"locationID", Value::integer(0x05000000)},
                                     {"usb-c-port-number", Value(reg::Bytes{})}});
    const int hub = m.device(0x01100000, 5e9, "Hub");
    // The hub's child is listed after it on port 1 and keeps its own locationID.
    m.device(0x01110000, 4.8e8, "Behind hub", hub);
    m.device(0x02100000, 1.2e7, std::nullopt); // no product name
    // A device without UsbLinkSpeed is left out; it does not appear in port 2's list.
    m.device(0x02200000, std::nullopt, "NoSpeed");
    m.device(0x03100000, 5e9, "OnPort7");
    m.device(0x05100000, 5e9, "NoPortNumber");
    // Bus 6 has no host port at all, so this device has nowhere to go.
    m.device(0x06100000, 5e9, "NoConnector");
    // Bus 4 is a second host port mapped to port 2, so this device joins port 2 too.
    m.device(0x04100000, 1e10, "SecondBusOfPort2");
    m.r.add("IOUSBHostDevice", Dict{{"UsbLinkSpeed", Value::real(5e9)}}); // no locationID
    const auto ports = Hardware::scan(m.r);
    ASSERT_EQ(ports.size(), 2u);
    ASSERT_EQ(ports[0].devices.size(), 2u);
    EXPECT_EQ(ports[0].devices[0].name, "Hub");
    EXPECT_EQ(ports[0].devices[1].name, "Behind hub");
    EXPECT_EQ(ports[0].devices[1].loc, 0x01110000u);
    ASSERT_EQ(ports[1].devices.size(), 2u);
    // A device without a product name gets a generic name in the current language.
    EXPECT_EQ(ports[1].devices[0].name, german() ? "USB-Gerät" : "USB device");
    EXPECT_EQ(ports[1].devices[0].bps, 1.2e7);
    EXPECT_EQ(ports[1].devices[1].name, "SecondBusOfPort2");
    EXPECT_EQ(m.r.liveHandles(), 0u);
}

TEST(Scan, FailedMatchingLeavesClassOut) {
    Machine m;
    m.port(1);
    m.hostPort(0x01000000, 1);
    m.device(0x01100000, 5e9, "Disk");
    // failMatching makes lookups of that class fail; the scan then treats the class as having no
    // entries rather than failing.
    m.r.failMatching("IOUSBHostDevice");
    const auto ports = Hardware::scan(m.r);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_TRUE(ports[0].devices.empty());
    m.r.failMatching("IOPort");
    // Without IOPort matching there are no ports to report.
    EXPECT_TRUE(Hardware::scan(m.r).empty());
}

// ---- location ----------------------------------------------------------------

struct LocationCase {
    const char* name;
    std::optional<Value> own, parent, grandparent;
    std::string expected;
};

class Location : public ::testing::TestWithParam<LocationCase> {};

TEST_P(Location, SearchesUpwardAndDecodes) {
    const auto& c = GetParam();
    FakeRegistry r;
    // Builds a property dictionary that holds port-location only when the case gives one.
    auto props = [](const std::optional<Value>& v) {
        Dict d;
        if (v) d.emplace("port-location", *v);
        return d;
    };
    const int gp = r.add("Controller", props(c.grandparent));
    const int p = r.add("Connector", props(c.parent), gp);
    // Controller, Connector and IOPort form a chain, so the search can climb two levels.
    r.add("IOPort", props(c.own), p);
    auto it = r.matching("IOPort");
    // The only IOPort; location starts from it and walks up through its parents.
    auto e = r.next(*it);
    EXPECT_EQ(Hardware::location(r, e), c.expected);
}

// Location bytes are read up to the first zero byte and lower-cased; a text value does not count,
// the nearest level with bytes wins, and invalid UTF-8 becomes U+FFFD (EF BF BD).
INSTANTIATE_TEST_SUITE_P(
    Cases, Location,
    ::testing::Values(
        LocationCase{
            "StopsAtZeroByte", bytes(std::string("Left-Back\0junk", 14)), {}, {}, "left-back"},
        LocationCase{"NoZeroByteUsedWhole", bytes("right"), {}, {}, "right"},
        LocationCase{"LeadingZeroIsEmpty", bytes(std::string("\0left", 5)), {}, {}, ""},
        LocationCase{"TextIsNotBytes", Value("left"), {}, {}, ""},
        LocationCase{"FoundOnGrandparent", {}, {}, bytes("Front"), "front"},
        LocationCase{"NearestWins", {}, bytes("left"), bytes("right"), "left"},
        LocationCase{"OwnWins", bytes("back"), bytes("left"), {}, "back"},
        LocationCase{"NowhereIsEmpty", {}, {}, {}, ""},
        LocationCase{"InvalidUtf8Replaced", reg::Bytes{'L', 0xff, 'x'}, {}, {}, "l\xef\xbf\xbdx"}),
    [](const auto& info) { return info.param.name; });

// ---- mounts and volumes ------------------------------------------------------

TEST(Mounts, OnlyVolumeRootsLastComponentsLaterWins) {
    // Only mounts under /Volumes/, /media/<user>/ and /run/media/<user>/ count, keyed by the
    // device name without /dev/ and named by the last path component; /, /mnt/data and /mediax/y
    // are left out, and sdb1's later mount replaces My Drive.
    FakeRegistry r;
    r.addMount("/dev/disk4s1", "/Volumes/Backup");
    r.addMount("/dev/sda2", "/");
    r.addMount("/dev/sdb1", "/media/alice/My Drive/");
    r.addMount("/dev/sdc1", "/run/media/bob/STICK");
    r.addMount("/dev/sdd1", "/mnt/data");
    r.addMount("/dev/sdb1", "/media/alice/Renamed");
    r.addMount("tmpfs", "/mediax/y");
    const auto map = Hardware::mounts(r);
    EXPECT_EQ(map,
              (Hardware::MountMap{{"disk4s1", "Backup"}, {"sdb1", "Renamed"}, {"sdc1", "STICK"}}));
}

TEST(Volumes, WalkBelowDevice) {
    Machine m;
    m.port(1);
    m.hostPort(0x01000000, 1);
    m.r.addMount("/dev/disk4s1", "/Volumes/Backup");
    m.r.addMount("/dev/sdb", "/media/u/Whole");
    m.r.addMount("/dev/sdb1", "/media/u/First");
    m.r.addMount("/dev/sdb2", "/media/u/Second");
    m.r.addMount("/dev/sdb3", "/media/u/First"); // same name twice: listed once
    m.r.addMount("/dev/sdc1", "/media/u/OnHubDisk");

    const int hub = m.device(0x01100000, 5e9, "Hub");
    const int disk = m.device(0x01110000, 4.8e8, "Disk", hub);
    // The disk's media hang under a storage node, not directly under the device, so the walk has
    // to pass through it.
    const int whole = m.media("sdb", m.node(disk));
    m.media("sdb1", whole);
    m.media("sdb2", whole);
    m.media("sdb3", whole);
    m.media("sdb4", whole);            // not mounted
    m.r.add("IOMedia", Dict{}, whole); // no BSD name, still descended
    const int other = m.device(0x01120000, 5e9, "Other", hub);
    m.media("sdc1", m.node(other));
    const int plain = m.device(0x01130000, 1.2e7, "Keyboard", hub);
    (void)plain;
    // A medium on the hub's own storage interface.
    m.media("disk4s1", m.node(hub));

    const auto ports = Hardware::scan(m.r);
    ASSERT_EQ(ports[0].devices.size(), 4u);
    const auto& d = ports[0].devices;
    // The hub lists only the volume on its own storage node; its child devices' volumes stay with
    // those children.
    EXPECT_EQ(d[0].volumes, (std::vector<std::string>{"Backup"}));
    // The whole-disk mount comes first, then the partitions in tree order; sdb3's second "First"
    // is dropped, and unmounted sdb4 adds nothing.
    EXPECT_EQ(d[1].volumes, (std::vector<std::string>{"Whole", "First", "Second"}));
    EXPECT_EQ(d[2].volumes, (std::vector<std::string>{"OnHubDisk"}));
    EXPECT_TRUE(d[3].volumes.empty());
    EXPECT_EQ(m.r.liveHandles(), 0u);
    // More than 20 handles taken shows the walk really visited the tree, so liveHandles at zero
    // means something.
    EXPECT_GT(m.r.handlesTaken(), 20u);
}

TEST(Volumes, FailedChildIteratorEndsThatBranchOnly) {
    Machine m;
    m.port(1);
    m.hostPort(0x01000000, 1);
    m.r.addMount("/dev/sdb1", "/media/u/A");
    m.r.addMount("/dev/sdc1", "/media/u/B");
    const int disk = m.device(0x01100000, 5e9, "Disk");
    const int broken = m.node(disk);
    m.media("sdb1", broken);
    // Listing the broken node's children fails, so sdb1 is never seen, while the sibling node
    // still yields B.
    m.r.failChildren(broken);
    m.media("sdc1", m.node(disk));
    const auto ports = Hardware::scan(m.r);
    EXPECT_EQ(ports[0].devices[0].volumes, (std::vector<std::string>{"B"}));
}

// A chain of 100 000 holders (each volume held by the next) once took the
// walk 100 000 calls deep and over the stack's end. The walk keeps its place
// on a list of its own and looks no deeper than any real stack of volumes
// goes; in a child process, so an overflow fails the test.
TEST(Volumes, HoldersChainCannotOverflowTheStack) {
    Machine m;
    m.port(1);
    m.hostPort(0x01000000, 1);
    m.r.addMount("/dev/dm-3", "/media/u/Near");
    // Far sits at the bottom of the 100 000-deep chain; only Near, a few levels below sdb, is
    // close enough to be reported.
    m.r.addMount("/dev/dm-99999", "/media/u/Far");
    const int disk = m.device(0x01100000, 5e9, "Disk");
    // Each dm-i is added as a child of the one before, building the chain.
    int below = m.media("sdb", m.node(disk));
    for (int i = 0; i < 100000; ++i)
        below = m.media("dm-" + std::to_string(i), below);
    // EXPECT_EXIT runs the scan in a child process, which exits with 0 only when exactly Near is
    // found and no handle is left open.
    EXPECT_EXIT(
        {
            const auto ports = Hardware::scan(m.r);
            const bool near = ports.size() == 1 && ports[0].devices.size() == 1 &&
                              ports[0].devices[0].volumes == std::vector<std::string>{"Near"};
            std::exit(near && m.r.liveHandles() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Power: the partner's offers, the supply in force, 5 V at the Type-C
// current without one; only active ports, and never a supply of no power.
TEST(Scan, PowerFacts) {
    Machine m;
    const int charger = m.port(1);
    // Port 1's partner offers 5 V 3 A and 20 V 5 A; the top offer, 100 W, becomes offer.
    m.r.set(charger, "SourceCapabilities",
            Value(std::vector<reg::Bytes>{le(0x0001912c), le(0x000641f4)}));
    m.r.set(charger, "PowerRole", Value("sink"));
    m.r.set(charger, "CurrentLevel", Value::integer(3000)); // the supply below wins
    // 20000 mV and 3000 mA give the supply in force: 20 V, 3 A, 60 W.
    m.supply(1, 20000, 3000);
    const int typec = m.port(2);
    m.r.set(typec, "PowerRole", Value("sink"));
    // With the supply reading all zeros, now falls back to 5 V at this 1500 mA: 7.5 W.
    m.r.set(typec, "CurrentLevel", Value::integer(1500));
    m.supply(2, 0, 0); // UCSI without a contract it knows
    const int source = m.port(3);
    // A port acting as source gets no power facts.
    m.r.set(source, "PowerRole", Value("source"));
    m.r.set(source, "CurrentLevel", Value::integer(3000));
    m.port(4, false);
    m.supply(4, 20000, 3250); // stale values after unplug
    m.supply(9, 20000, 3250); // no such port
    const int bad = m.port(5);
    // A two-byte capability word gives no offer and the negative current no supply, so port 5
    // reports no power.
    m.r.set(bad, "SourceCapabilities", Value(std::vector<reg::Bytes>{reg::Bytes{1, 2}}));
    m.supply(5, 20000, -1);

    const auto ports = Hardware::scan(m.r);
    ASSERT_EQ(ports.size(), 5u);
    ASSERT_TRUE(ports[0].power);
    EXPECT_EQ(ports[0].power->offer, (Supply{20, 5, 100}));
    EXPECT_EQ(ports[0].power->now, (Supply{20, 3, 60}));
    ASSERT_TRUE(ports[1].power);
    EXPECT_FALSE(ports[1].power->offer);
    EXPECT_EQ(ports[1].power->now, (Supply{5, 1.5, 7.5}));
    EXPECT_FALSE(ports[2].power);
    EXPECT_FALSE(ports[3].power);
    EXPECT_FALSE(ports[4].power);
    EXPECT_EQ(m.r.liveHandles(), 0u);
}

// Displays: DisplayPort mode or a display entry; the EDID names it, a bad
// or missing EDID leaves it unnamed, and a second unnamed entry keeps a name.
TEST(Scan, DisplayAndDockFacts) {
    Machine m;
    const int dp = m.port(1);
    // DisplayPort among the active transports marks port 1 as carrying a display.
    m.r.set(dp, "TransportsActive", Value(std::vector<std::string>{"DisplayPort"}));
    m.display(1, namedEdid());
    m.display(1, std::nullopt);
    // Two bytes are no EDID, so port 2's display is known but unnamed.
    m.display(2, reg::Bytes{0, 0xff});
    m.port(2);
    m.port(3);
    // Port 4 has a display entry but is inactive, so it gets no display.
    m.display(4, namedEdid());
    m.port(4, false);
    const int tb = m.port(5);
    m.r.set(tb, "TransportsActive", Value(std::vector<std::string>{"CIO"}));
    // A router for port 5 with vendor, name, rate and lane count: a full Dock.
    m.r.add("IOThunderboltSwitch", Dict{{"ParentPortNumber", Value::integer(5)},
                                        {"Vendor Name", Value("CalDigit")},
                                        {"Device Name", Value("TS4")},
                                        {"UsbLinkSpeed", Value::real(2e10)},
                                        {"LinkLanes", Value::integer(2)}});
    // Port 3's router has a rate but no LinkLanes.
    m.r.add("IOThunderboltSwitch",
            Dict{{"ParentPortNumber", Value::integer(3)}, {"UsbLinkSpeed", Value::real(2e10)}});
    m.r.add("IOThunderboltSwitch",
            Dict{{"ParentPortNumber", Value::integer(1)},
                 {"UsbLinkSpeed", Value::real(std::numeric_limits<double>::infinity())},
                 {"LinkLanes", Value::integer(2)}});

    const auto ports = Hardware::scan(m.r);
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].display, Monitor{"U2723QE"});
    EXPECT_EQ(ports[1].display, Monitor{});
    EXPECT_FALSE(ports[2].display);
    EXPECT_FALSE(ports[3].display);
    EXPECT_EQ(ports[4].dock, (Dock{"CalDigit", "TS4", 2, 2e10}));
    // bps() multiplies lanes by the per-lane rate: 2 × 2e10 = 4e10.
    EXPECT_DOUBLE_EQ(ports[4].dock->bps(), 4e10);
    // A router without a lane count, or with an infinite rate, gives no rate
    // rather than a wrong one.
    EXPECT_EQ(ports[2].dock, (Dock{"", "", 0, 0}));
    EXPECT_EQ(ports[0].dock, (Dock{"", "", 0, 0}));
    EXPECT_EQ(m.r.liveHandles(), 0u);
}

} // namespace
