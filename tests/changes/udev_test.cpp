// udev events standing for registry notifications, and the monitor itself.
#include "changes/udev/udev_changes.h"
#include "loop/poll/poll_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// One row pairs a registry class and notification type with a udev event's subsystem, device type
// and action, and says whether the filter for that class and type takes the event.
struct UdevCase {
    const char* cls;
    const char* type;
    const char* subsystem;
    const char* devtype;
    const char* action;
    bool wanted;
};

class UdevMap : public ::testing::TestWithParam<UdevCase> {};

// Every row's class and type must have a filter; wants then decides on the event's three fields.
TEST_P(UdevMap, RegistryClassesAndTypesMapToUdevEvents) {
    const UdevCase& c = GetParam();
    const auto f = udevmap::filter(c.cls, c.type);
    ASSERT_TRUE(f);
    EXPECT_EQ(udevmap::wants(*f, c.subsystem, c.devtype, c.action), c.wanted);
}

// In these rows, first-match types take add and change but not remove or bind, and terminate types
// take remove but not change; each class takes only its own subsystem, the USB device and
// interface classes only their device type, and the port-state class every typec type except
// cables and plugs.
INSTANTIATE_TEST_SUITE_P(
    Events, UdevMap,
    ::testing::Values(
        UdevCase{"IOUSBHostDevice", "IOServiceFirstMatch", "usb", "usb_device", "add", true},
        UdevCase{"IOUSBHostDevice", "IOServiceFirstMatch", "usb", "usb_device", "change", true},
        UdevCase{"IOUSBHostDevice", "IOServiceFirstMatch", "usb", "usb_interface", "add", false},
        UdevCase{"IOUSBHostDevice", "IOServiceFirstMatch", "usb", "usb_device", "remove", false},
        UdevCase{"IOUSBHostDevice", "IOServiceTerminate", "usb", "usb_device", "remove", true},
        UdevCase{"IOUSBHostDevice", "IOServiceFirstMatch", "usb", "usb_device", "bind", false},
        UdevCase{"IOPortTransportComponentCCUSBPDSOPp", "IOServiceFirstMatch", "typec",
                 "typec_cable", "change", true},
        UdevCase{"IOPortTransportComponentCCUSBPDSOPp", "IOServiceTerminate", "typec",
                 "typec_cable", "remove", true},
        UdevCase{"IOPortTransportComponentCCUSBPDSOPp", "IOServiceFirstMatch", "typec",
                 "typec_partner", "add", false},
        UdevCase{"IOPortTransportState", "IOServiceFirstMatch", "typec", "typec_partner", "add",
                 true},
        UdevCase{"IOPortTransportState", "IOServiceFirstMatch", "typec", "typec_alternate_mode",
                 "change", true},
        UdevCase{"IOPortTransportState", "IOServiceTerminate", "typec", "typec_port", "remove",
                 true},
        UdevCase{"IOPortTransportState", "IOServiceFirstMatch", "typec", "typec_cable", "add",
                 false},
        UdevCase{"IOPortTransportState", "IOServiceFirstMatch", "typec", "typec_plug", "add",
                 false},
        UdevCase{"IOPortTransportState", "IOServiceFirstMatch", "usb", "typec_port", "add", false},
        // The rest of what a port shows: any device type of these subsystems.
        UdevCase{"IOUSBHostInterface", "IOServiceFirstMatch", "usb", "usb_interface", "add", true},
        UdevCase{"IOUSBHostInterface", "IOServiceFirstMatch", "usb", "usb_device", "add", false},
        UdevCase{"IOMedia", "IOServiceFirstMatch", "block", "partition", "add", true},
        UdevCase{"IOMedia", "IOServiceTerminate", "block", "disk", "remove", true},
        UdevCase{"IOMedia", "IOServiceTerminate", "block", "disk", "change", false},
        UdevCase{"IOPMPowerSource", "IOServiceFirstMatch", "power_supply", "", "change", true},
        UdevCase{"IODisplayConnect", "IOServiceFirstMatch", "drm", "drm_minor", "change", true},
        UdevCase{"IOThunderboltSwitch", "IOServiceTerminate", "thunderbolt", "thunderbolt_device",
                 "remove", true},
        UdevCase{"IOUSBPDPowerObject", "IOServiceFirstMatch", "usb_power_delivery", "", "add",
                 true},
        UdevCase{"IOUSBPDPowerObject", "IOServiceFirstMatch", "typec", "", "add", false},
        // The mount table is no udev event.
        UdevCase{"IOMountTable", "IOServiceFirstMatch", "", "", "", false},
        UdevCase{"IOMountTable", "IOServiceFirstMatch", "block", "disk", "add", false}));

// An unmapped class gets no filter, and so does a mapped class with the type IOServiceMatched.
TEST(UdevMap, UnknownClassesAndTypesHaveNoFilter) {
    EXPECT_FALSE(udevmap::filter("IOFramebuffer", "IOServiceFirstMatch"));
    EXPECT_FALSE(udevmap::filter("IOUSBHostDevice", "IOServiceMatched"));
}

// The PollLoop is only handed to the monitor; this test never runs it.
TEST(UdevChanges, OpensOrSaysWhyAndRegistersOnlyWhenOpen) {
    PollLoop loop;
    UdevChanges c(loop);
    // add fails before open, even for a class that has a filter.
    EXPECT_FALSE(c.add("IOUSBHostDevice", "IOServiceFirstMatch", [] {})); // not open yet
    // Where the monitor cannot open, the test only checks that error() says why, then ends.
    if (!c.open()) {
        EXPECT_FALSE(c.error().empty()); // e.g. in a container without netlink
        return;
    }
    // A second open on an open monitor succeeds again.
    EXPECT_TRUE(c.open()); // once is enough
    EXPECT_TRUE(c.add("IOUSBHostDevice", "IOServiceFirstMatch", [] {}));
    // This class has no filter, so nothing is registered.
    EXPECT_FALSE(c.add("IOFramebuffer", "IOServiceFirstMatch", [] {}));
    // The mount table has a filter, so add accepts it even though no udev event matches it.
    EXPECT_TRUE(c.add("IOMountTable", "IOServiceFirstMatch", [] {}));
}

// Which roots udev events speak of: the live "/", or the umockdev testbed the
// process runs in, however its path is spelled; any other tree is a
// different machine and gets the secondly refresh only.
TEST(UdevMap, EventsDescribeTheLiveRootOrTheTestbedOnly) {
    // The pid in the name keeps test processes running at once from sharing one directory.
    const std::filesystem::path bed =
        std::filesystem::temp_directory_path() / ("plugscope-testbed-" + std::to_string(getpid()));
    // The directory and its sys folder exist, so the spellings built from b below name real paths.
    std::filesystem::create_directories(bed / "sys");
    const std::string b = bed.string();
    const std::string viaDots = b + "/sys/..";
    // root is the tree a registry would read, testbed the directory the process runs in, or null
    // for none.
    struct Case {
        std::string root;
        const char* testbed;
        bool describes;
    } const cases[] = {
        {"/", nullptr, true},
        {"//", nullptr, true},
        {"/", "/tmp/elsewhere", true},
        {b, nullptr, false},
        {b, "", false},
        {b, b.c_str(), true},
        {b + "/", b.c_str(), true},
        {viaDots, b.c_str(), true},
        {b + "/sys", b.c_str(), false},
        {"tests/data/ucsi-laptop", b.c_str(), false},
        {"/nonexistent/a", "/nonexistent/b", false},
    };
    // Each failure prints the root and the testbed it was checked against.
    for (const Case& c : cases)
        EXPECT_EQ(udevmap::describes(c.root, c.testbed), c.describes)
            << c.root << " in " << (c.testbed ? c.testbed : "(none)");
    // The directory is removed once every case has been checked.
    std::filesystem::remove_all(bed);
}
