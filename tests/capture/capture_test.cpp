// The capture's members: links inside the tree made relative, links out of
// it left out, and the private words a capture replaces.

#include "hardware/tree.h"

#include "capture/capture.h"
#include "capture/neutral.h"
#include "hardware/hardware.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::Contains;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;

// One port whose class link is absolute, with a partner link that leads
// out of the tree and one that dangles.
TEST(CaptureTake, LinksInsideKeptRelativeLinksOutLeftOut) {
    Tree t;
    const std::string port = "sys/devices/platform/USBC000:00/typec/port0";
    t.file(port + "/data_role", "[host] device");
    t.file(port + "/power_role", "[source] sink");
    t.rawLink("sys/class/typec/port0", "/" + port);
    t.rawLink("sys/class/typec/port0-partner", "../../../../outside");
    const auto m = Capture::take(t.root(), false);
    EXPECT_THAT(m.links, Contains(Pair("sys/class/typec/port0",
                                       "../../devices/platform/USBC000:00/typec/port0")));
    EXPECT_THAT(m.links, Not(Contains(Key("sys/class/typec/port0-partner"))));
    EXPECT_THAT(m.dirs, Contains(port));
    EXPECT_THAT(m.dirs, Contains("sys/class/typec"));
    EXPECT_FALSE(m.noPorts);
}

// An empty class folder is kept as one: the no-ports line tells an empty
// class from a missing one.
TEST(CaptureTake, EmptyTypecClassStaysAFolder) {
    Tree t;
    t.dir("sys/class/typec");
    const auto m = Capture::take(t.root(), false);
    EXPECT_THAT(m.dirs, Contains("sys/class/typec"));
    EXPECT_TRUE(m.noPorts);
}

TEST(Neutral, MountTableKeepsVolumeLinesWithNeutralPaths) {
    const std::string table =
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "30 22 8:1 / /media/alice/Work\\040Files rw shared:32 - exfat /dev/sda1 rw\n"
        "31 22 8:2 /sub /run/media/alice/BACKUP rw - ext4 /dev/sda2 rw\n"
        "32 22 8:3 / /media/alice/Work\\040Files rw - exfat /dev/sdb1 rw\n"
        "33 22 0:50 / /media/share rw - cifs //nas/alice rw\n"
        "garbage\n";
    Capture::Neutral n(true);
    EXPECT_EQ(n.mountinfo(table),
              "30 22 8:1 / /media/user/volume-1 rw shared:32 - exfat /dev/sda1 rw\n"
              "31 22 8:2 / /run/media/user/volume-2 rw - ext4 /dev/sda2 rw\n"
              "32 22 8:3 / /media/user/volume-1 rw - exfat /dev/sdb1 rw\n"
              "33 22 0:50 / /media/volume-3 rw - cifs none rw\n");
    EXPECT_EQ(n.counts().labels, 3);
    EXPECT_EQ(n.counts().mountPaths, 4);

    Capture::Neutral keep(false);
    EXPECT_EQ(keep.mountinfo(table),
              "30 22 8:1 / /media/alice/Work\\040Files rw shared:32 - exfat /dev/sda1 rw\n"
              "31 22 8:2 /sub /run/media/alice/BACKUP rw - ext4 /dev/sda2 rw\n"
              "32 22 8:3 / /media/alice/Work\\040Files rw - exfat /dev/sdb1 rw\n"
              "33 22 0:50 / /media/share rw - cifs //nas/alice rw\n");
    EXPECT_EQ(keep.counts().total(), 0);
}

TEST(Neutral, SerialsAndUuidsGetStableWords) {
    Capture::Neutral n(true);
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-1/serial", "AA04012700012345\n"), "serial-1\n");
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-2/serial", "XYZ\n"), "serial-2\n");
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-3/serial", "AA04012700012345\n"), "serial-1\n");
    EXPECT_EQ(n.file("sys/bus/thunderbolt/devices/0-1/unique_id", "d5010000-0082\n"), "uuid-1\n");
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-1/product", "Stick\n"), "Stick\n");
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-4/serial", "\n"), "\n");
    EXPECT_EQ(n.counts().serials, 2);
    EXPECT_EQ(n.counts().uuids, 1);
}

TEST(Neutral, EdidSerialReplacedNameKeptChecksumRight) {
    reg::Bytes b(128, 0);
    const std::uint8_t header[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    std::copy(std::begin(header), std::end(header), b.begin());
    b[8] = 0x10, b[9] = 0xac, b[12] = 0x4c, b[13] = 0x33;
    const auto descriptor = [&](std::size_t at, std::uint8_t tag, std::string_view text) {
        b[at + 3] = tag;
        for (std::size_t i = 0; i < 13; ++i)
            b[at + 5 + i] = i < text.size() ? std::uint8_t(text[i]) : 0x20;
    };
    descriptor(72, 0xff, "HXQ5YT3\n");
    descriptor(90, 0xfc, "DELL U2723QE\n");
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum = std::uint8_t(sum + b[i]);
    b[127] = std::uint8_t(-sum);

    Capture::Neutral n(true);
    const std::string out =
        n.file("sys/class/drm/card1-DP-1/edid", std::string(b.begin(), b.end()));
    EXPECT_EQ(out.find("HXQ5YT3"), std::string::npos);
    EXPECT_EQ(out.substr(12, 4), std::string(4, '\0'));
    EXPECT_EQ(Hardware::edidName(reg::Bytes(out.begin(), out.end())), "DELL U2723QE");
    EXPECT_EQ(n.counts().serials, 1);
    // --keep-names: the same bytes.
    Capture::Neutral keep(false);
    EXPECT_EQ(keep.file("sys/class/drm/card1-DP-1/edid", std::string(b.begin(), b.end())),
              std::string(b.begin(), b.end()));
}

} // namespace
