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
    // Paths given to the Tree are relative to t.root(), which take then reads as the capture's
    // root.
    Tree t;
    const std::string port = "sys/devices/platform/USBC000:00/typec/port0";
    t.file(port + "/data_role", "[host] device");
    t.file(port + "/power_role", "[source] sink");
    // The absolute target names the port from the tree's own root, so the capture has to rebase it
    // onto the link's folder.
    t.rawLink("sys/class/typec/port0", "/" + port);
    // From sys/class/typec, three steps up reach the root and the fourth leaves it, so take drops
    // this link.
    t.rawLink("sys/class/typec/port0-partner", "../../../../outside");
    const auto m = Capture::take(t.root(), false);
    // Worked: the link sits in sys/class/typec, so "../../" climbs to sys and devices/platform/...
    // then leads back to the port folder.
    EXPECT_THAT(m.links, Contains(Pair("sys/class/typec/port0",
                                       "../../devices/platform/USBC000:00/typec/port0")));
    EXPECT_THAT(m.links, Not(Contains(Key("sys/class/typec/port0-partner"))));
    // The port folder is listed although only its files were written, and the class folder
    // although it holds only links.
    EXPECT_THAT(m.dirs, Contains(port));
    EXPECT_THAT(m.dirs, Contains("sys/class/typec"));
    // The class folder holds a port link, so noPorts stays false.
    EXPECT_FALSE(m.noPorts);
}

// An empty class folder is kept as one: the no-ports line tells an empty
// class from a missing one.
TEST(CaptureTake, EmptyTypecClassStaysAFolder) {
    Tree t;
    // Only the folder is made, with no port link inside it.
    t.dir("sys/class/typec");
    const auto m = Capture::take(t.root(), false);
    EXPECT_THAT(m.dirs, Contains("sys/class/typec"));
    // noPorts is set because the class folder exists but holds nothing.
    EXPECT_TRUE(m.noPorts);
}

// Of each volume's line the device numbers, the mount point and a kernel
// device name stay; labels, device-mapper and /dev/disk/by-* names, shares,
// subvolumes and options with values go.
TEST(Neutral, MountTableKeepsVolumeLinesWithNeutralPaths) {
    // The line mounted at "/", the "garbage" line and the last line, which stops before the " - "
    // separator, reach neither output below.
    const std::string table =
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "30 22 8:1 / /media/alice/Work\\040Files rw shared:32 - exfat /dev/sda1 rw\n"
        "31 22 8:2 /sub /run/media/alice/BACKUP rw - ext4 /dev/sda2 rw\n"
        "32 22 8:3 / /media/alice/Work\\040Files rw - exfat /dev/sdb1 rw\n"
        "33 22 0:50 / /media/share rw - cifs //nas/alice rw\n"
        "34 22 254:0 / /media/alice/Vault rw,nosuid - ext4 "
        "/dev/mapper/luks-6f1c2b7e-4a3d-4e55-9d2a-0b1e8f3c9a11 rw\n"
        "35 22 8:4 / /media/alice/Alice\\040Passport ro,relatime shared:40 - ntfs3 "
        "/dev/disk/by-label/Alice\\040Passport ro,uid=1000\n"
        "36 22 8:5 / /media/alice/7A3F-19C2 rw - vfat /dev/disk/by-uuid/7A3F-19C2 rw\n"
        "37 22 0:51 /home/alice/secret /media/alice/home rw - btrfs /dev/sdc1 "
        "rw,subvol=/home/alice/secret\n"
        "38 22 0:52 / /media/alice/Corp rw - cifs //fs.corp/alice "
        "rw,username=alice.smith,domain=CORP,addr=10.1.2.3\n"
        "39 22 8:6 / /media/alice/X rw - vfat /dev/0123-4567 rw\n"
        "garbage\n"
        "40 22 8:7 / /media/alice/Y rw\n";
    // Neutral(true) replaces words; Neutral(false), below, leaves every kept line as it was.
    Capture::Neutral n(true);
    // Worked: both exfat lines share one mount point, so both become volume-1 and the next new
    // point gets volume-2; the user folder becomes "user", the subvolume roots "/sub" and the
    // btrfs one become "/", cifs sources become "none", and optional fields such as shared:32 go.
    EXPECT_EQ(n.mountinfo(table), "30 22 8:1 / /media/user/volume-1 rw - exfat /dev/sda1 rw\n"
                                  "31 22 8:2 / /run/media/user/volume-2 rw - ext4 /dev/sda2 rw\n"
                                  "32 22 8:3 / /media/user/volume-1 rw - exfat /dev/sdb1 rw\n"
                                  "33 22 0:50 / /media/volume-3 rw - cifs none rw\n"
                                  "34 22 254:0 / /media/user/volume-4 rw - ext4 "
                                  "/dev/mapper/device-1 rw\n"
                                  "35 22 8:4 / /media/user/volume-5 ro - ntfs3 "
                                  "/dev/disk/by-label/volume-5 ro\n"
                                  "36 22 8:5 / /media/user/volume-6 rw - vfat "
                                  "/dev/disk/by-uuid/uuid-1 rw\n"
                                  "37 22 0:51 / /media/user/volume-7 rw - btrfs /dev/sdc1 rw\n"
                                  "38 22 0:52 / /media/user/volume-8 rw - cifs none rw\n"
                                  "39 22 8:6 / /media/user/volume-9 rw - vfat /dev/device-2 rw\n");
    const auto& c = n.counts();
    // Nine labels for ten kept lines, because the repeated mount point reuses volume-1.
    EXPECT_EQ(c.labels, 9);
    EXPECT_EQ(c.mountPaths, 10);
    // The mapper name and the bare /dev name count as devices; the by-uuid name counts under uuids
    // instead.
    EXPECT_EQ(c.devices, 2);
    EXPECT_EQ(c.uuids, 1);
    EXPECT_EQ(c.sources, 2);
    EXPECT_EQ(c.options, 4);

    Capture::Neutral keep(false);
    // With nothing replaced, the output is the table from the line starting "30 " up to "garbage",
    // byte for byte, and no count moves.
    std::string kept = table.substr(table.find("30 "));
    kept = kept.substr(0, kept.find("garbage"));
    EXPECT_EQ(keep.mountinfo(table), kept);
    EXPECT_EQ(keep.counts().total(), 0);
}

// The Container ID's 16 bytes become zeros; the claim read from the store
// stays; a store cut inside the capability is left as it is.
TEST(Neutral, ContainerIdZeroed) {
    // The ID is the last 16 bytes of the store, after 5 + 7 + 10 + 4 = 26 bytes of capabilities
    // before it, 42 bytes in all.
    const std::string id = "\xc0\xff\xee\x12\x34\x56\x78\x90\x9a\xbc\xde\xf0\x12\x34\x56\x78";
    const std::string store = std::string("\x05\x0f\x2a\x00\x03", 5) +
                              std::string("\x07\x10\x02\x02\x00\x00\x00", 7) +
                              std::string("\x0a\x10\x03\x00\x0e\x00\x02\x0a\xff\x07", 10) +
                              std::string("\x14\x10\x04\x00", 4) + id;
    Capture::Neutral n(true);
    const std::string out = n.file("sys/bus/usb/devices/1-1/bos_descriptors", store);
    // Only the final 16 bytes are zeroed; the first 26 come out unchanged.
    EXPECT_EQ(out, store.substr(0, 26) + std::string(16, '\0'));
    // bosClaim reads the same result from both, so zeroing the ID leaves what the program takes
    // from the store.
    EXPECT_EQ(Hardware::bosClaim(reg::Bytes(out.begin(), out.end())),
              Hardware::bosClaim(reg::Bytes(store.begin(), store.end())));
    // Cut at 30 bytes, the ID's capability is incomplete, so the bytes come back unchanged and the
    // count below stays at one.
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-2/bos_descriptors", store.substr(0, 30)),
              store.substr(0, 30));
    EXPECT_EQ(n.counts().containerIds, 1);
    // With replacing off, a full store comes back unchanged.
    EXPECT_EQ(Capture::Neutral(false).file("sys/bus/usb/devices/1-1/bos_descriptors", store),
              store);
}

TEST(Neutral, SerialsAndUuidsGetStableWords) {
    Capture::Neutral n(true);
    // Words are numbered in the order their texts are first seen, separately for each kind.
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-1/serial", "AA04012700012345\n"), "serial-1\n");
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-2/serial", "XYZ\n"), "serial-2\n");
    // The same serial text gets the same word again, so the serial count stays at two.
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-3/serial", "AA04012700012345\n"), "serial-1\n");
    // A Thunderbolt unique_id counts as a uuid, not a serial.
    EXPECT_EQ(n.file("sys/bus/thunderbolt/devices/0-1/unique_id", "d5010000-0082\n"), "uuid-1\n");
    // Files other than these keep their text.
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-1/product", "Stick\n"), "Stick\n");
    // An empty serial is left as it is and not counted.
    EXPECT_EQ(n.file("sys/bus/usb/devices/1-4/serial", "\n"), "\n");
    EXPECT_EQ(n.counts().serials, 2);
    EXPECT_EQ(n.counts().uuids, 1);
}

TEST(Neutral, EdidSerialReplacedNameKeptChecksumRight) {
    reg::Bytes b(128, 0);
    const std::uint8_t header[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    std::copy(std::begin(header), std::end(header), b.begin());
    // Bytes 12 and 13 are set non-zero so that the check on bytes 12 to 15 below shows them
    // cleared.
    b[8] = 0x10, b[9] = 0xac, b[12] = 0x4c, b[13] = 0x33;
    // Each descriptor has its tag at offset 3 and 13 text bytes from offset 5, padded with spaces.
    const auto descriptor = [&](std::size_t at, std::uint8_t tag, std::string_view text) {
        b[at + 3] = tag;
        for (std::size_t i = 0; i < 13; ++i)
            b[at + 5 + i] = i < text.size() ? std::uint8_t(text[i]) : 0x20;
    };
    // Under the EDID standard, tag 0xff marks the serial descriptor and 0xfc the name descriptor.
    descriptor(72, 0xff, "HXQ5YT3\n");
    descriptor(90, 0xfc, "DELL U2723QE\n");
    // EDID's rule is that all 128 bytes sum to zero modulo 256, so byte 127 takes the negated sum
    // of the other 127.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum = std::uint8_t(sum + b[i]);
    b[127] = std::uint8_t(-sum);

    Capture::Neutral n(true);
    const std::string out =
        n.file("sys/class/drm/card1-DP-1/edid", std::string(b.begin(), b.end()));
    EXPECT_EQ(out.find("HXQ5YT3"), std::string::npos);
    EXPECT_EQ(out.substr(12, 4), std::string(4, '\0'));
    // edidName still finds the name in the rewritten bytes.
    EXPECT_EQ(Hardware::edidName(reg::Bytes(out.begin(), out.end())), "DELL U2723QE");
    EXPECT_EQ(n.counts().serials, 1);
    // --keep-names: the same bytes.
    Capture::Neutral keep(false);
    EXPECT_EQ(keep.file("sys/class/drm/card1-DP-1/edid", std::string(b.begin(), b.end())),
              std::string(b.begin(), b.end()));
}

} // namespace
