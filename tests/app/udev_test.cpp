// udev events standing for registry notifications, and the monitor itself.
#include "app/udev/udev_changes.h"

#include <gtest/gtest.h>

// A registry class and notification type, the udev event's subsystem, devtype and action, and
// whether the filter for that pair should take that event.
struct UdevCase {
    const char* cls;
    const char* type;
    const char* subsystem;
    const char* devtype;
    const char* action;
    bool wanted;
};

class UdevMap : public ::testing::TestWithParam<UdevCase> {};

// Every pair in the table must have a filter, so only wants decides each case.
TEST_P(UdevMap, RegistryClassesAndTypesMapToUdevEvents) {
    const UdevCase& c = GetParam();
    const auto f = udevmap::filter(c.cls, c.type);
    ASSERT_TRUE(f);
    EXPECT_EQ(udevmap::wants(*f, c.subsystem, c.devtype, c.action), c.wanted);
}

// For IOUSBHostDevice, first match takes add and change on usb_device but not remove, bind or
// interfaces; terminate takes the remove. For the transport state, the subsystem must be typec as
// well as the devtype fitting.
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
        UdevCase{"IOPortTransportState", "IOServiceFirstMatch", "usb", "typec_port", "add",
                 false}));

// An unknown class, or a known class with an unknown notification type, gives no filter at all.
TEST(UdevMap, UnknownClassesAndTypesHaveNoFilter) {
    EXPECT_FALSE(udevmap::filter("IOMedia", "IOServiceFirstMatch"));
    EXPECT_FALSE(udevmap::filter("IOUSBHostDevice", "IOServiceMatched"));
}

// Adapts to where it runs: when the monitor cannot open, the test only checks that it says why.
TEST(UdevChanges, OpensOrSaysWhyAndRegistersOnlyWhenOpen) {
    UdevChanges c;
    // Registering before open fails, whatever the class.
    EXPECT_FALSE(c.add("IOUSBHostDevice", "IOServiceFirstMatch", [] {})); // not open yet
    if (!c.open()) {
        EXPECT_FALSE(c.error().empty()); // e.g. in a container without netlink
        return;
    }
    // A second open on an open monitor still succeeds.
    EXPECT_TRUE(c.open()); // once is enough
    EXPECT_TRUE(c.add("IOUSBHostDevice", "IOServiceFirstMatch", [] {}));
    // Open or not, a class with no filter cannot be registered.
    EXPECT_FALSE(c.add("IOMedia", "IOServiceFirstMatch", [] {}));
}
