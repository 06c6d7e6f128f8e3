// The real Chromebook recording (ChromeOS EC, two ports with e-marked
// USB 2 cables), laid out as the kernel lays out sysfs, through the whole
// scan. The recording stays outside the project; without it the test skips.

#include "hardware/tree.h"

#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "support/umockdev_tree.h"

#include <gtest/gtest.h>

namespace {

TEST(Chromebook, TwoPortsWithTheirCablesAndPartners) {
    const std::string recording = std::string(PLUGSCOPE_REAL_DATA) + "/chromebook-adl.umockdev";
    Tree t;
    if (!umockdev::layOut(recording, t.root()))
        GTEST_SKIP() << "no Chromebook recording at " << recording << " (set PLUGSCOPE_REAL_DATA)";
    reg::SysfsRegistry r(t.root());
    const auto ports = Hardware::scan(r);
    ASSERT_EQ(ports.size(), 2u);
    // Left panel, horizontal position left: towards the back.
    EXPECT_EQ(ports[0].location, "left-back");
    EXPECT_EQ(ports[1].location, "right-front");
    for (const auto& p : ports) {
        SCOPED_TRACE(p.number);
        EXPECT_TRUE(p.active);
        // Passive, USB 2.0 only, 5 A at 20 V.
        ASSERT_TRUE(p.cable);
        EXPECT_EQ(p.cable->bps, 480e6);
        EXPECT_EQ(p.cable->watts, 100);
        // The USB ports' devices are not in the recording.
        EXPECT_TRUE(p.devices.empty());
    }
    // Port 0 takes power from an Apple host that offers 5 V 3 A; the EC's
    // charger supply is not recorded, so nothing is negotiated that we know.
    ASSERT_TRUE(ports[0].power);
    EXPECT_EQ(ports[0].power->offer, (Supply{5, 3, 15}));
    EXPECT_FALSE(ports[0].power->now);
    // Port 1 gives power to its Google device, which lists 5 V 0.9 A as a
    // dual-role source: no charger there.
    EXPECT_FALSE(ports[1].power);
    EXPECT_EQ(r.liveHandles(), 0u);
}

} // namespace
