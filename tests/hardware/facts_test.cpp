// Power data objects, EDID monitor names and USB4 link rates: the decoders
// behind the charging, display and dock facts.

#include "hardware/hardware.h"
#include "hardware/sysfs/parse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// ---- USB PD source capabilities ---------------------------------------------

struct PdoCase {
    const char* name;
    std::uint32_t word;
    // Empty when the word should decode to no supply at all, as for reserved APDOs or a zero
    // voltage or current.
    std::optional<Supply> expected;
};

class Pdo : public ::testing::TestWithParam<PdoCase> {};

TEST_P(Pdo, DecodesTopVoltageCurrentAndPower) {
    const auto& c = GetParam();
    const auto s = Hardware::pdo(c.word);
    // Both sides must agree on having a supply before either is dereferenced; a mismatch stops the
    // case here.
    ASSERT_EQ(s.has_value(), c.expected.has_value());
    if (!s) return;
    // A tolerance rather than exact equality, since volts and amps come from integer units scaled
    // to doubles, e.g. 3.25 A.
    EXPECT_NEAR(s->volts, c.expected->volts, 1e-9);
    EXPECT_NEAR(s->amps, c.expected->amps, 1e-9);
    EXPECT_NEAR(s->watts, c.expected->watts, 1e-9);
}

// In a fixed object the low ten bits are current in 10 mA units and bits 19..10 are voltage in 50
// mV units: 0x0001912c gives 0x12c = 300, so 3 A, and 0x64 = 100, so 5 V, hence 15 W.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pdo,
    ::testing::Values(PdoCase{"Fixed5V3A", 0x0001912c, Supply{5, 3, 15}},
                      // The vSafe5V object's flag bits (29..20) are no part of the supply.
                      PdoCase{"Fixed5V3AWithFlags", 0x2601912c, Supply{5, 3, 15}},
                      PdoCase{"Fixed20V5A", 0x000641f4, Supply{20, 5, 100}},
                      PdoCase{"Fixed20V325", 0x00064145, Supply{20, 3.25, 65}},
                      PdoCase{"Variable5To20V2A", 0x990190c8, Supply{20, 2, 40}},
                      PdoCase{"Battery9To20V60W", 0x5902d0f0, Supply{20, 3, 60}},
                      PdoCase{"Pps3V3To21V5A", 0xc1a42164, Supply{21, 5, 105}},
                      // A 140 W charger's EPR offers: fixed 28 V 5 A, AVS 15-28 V 140 W.
                      PdoCase{"EprFixed28V5A", 0x0008c1f4, Supply{28, 5, 140}},
                      PdoCase{"EprAvs15To28V140W", 0xd230968c, Supply{28, 5, 140}},
                      // A 240 W charger's: fixed 36 and 48 V 5 A, AVS 15-48 V 240 W.
                      PdoCase{"EprFixed36V5A", 0x000b41f4, Supply{36, 5, 180}},
                      PdoCase{"EprFixed48V5A", 0x000f01f4, Supply{48, 5, 240}},
                      PdoCase{"EprAvs15To48V240W", 0xd3c096f0, Supply{48, 5, 240}},
                      // SPR AVS: 3 A up to 15 V and up to 20 V; 15 V only when the
                      // upper range is empty.
                      PdoCase{"SprAvs3A", 0xe004b12c, Supply{20, 3, 60}},
                      PdoCase{"SprAvsTo15VOnly", 0xe004b000, Supply{15, 3, 45}},
                      PdoCase{"EprAvsWithoutVoltage", 0xd000007b, std::nullopt},
                      PdoCase{"ReservedApdo", 0xf004b12c, std::nullopt},
                      PdoCase{"ZeroVoltsNoOffer", 0x0000012c, std::nullopt},
                      PdoCase{"ZeroAmpsNoOffer", 0x00064000, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Lays a 32-bit word out little-endian, the byte order in which these tests store each capability
// word.
reg::Bytes le(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// topOffer decodes each word with pdo and keeps the highest wattage: 20 V at 3.25 A gives 65 W and
// beats the 55 W PPS offer, while the three-byte entry is not a word and is passed over.
TEST(TopOffer, LargestPowerWinsAndOddWordsAreSkipped) {
    // A 65 W charger: 5 V, 9 V, 20 V 3.25 A, then PPS 3.3-11 V 5 A (55 W).
    const auto top = Hardware::topOffer(
        {le(0x2601912c), le(0x0002d12c), le(0x00064145), reg::Bytes{1, 2, 3}, le(0xc0dc2164)});
    ASSERT_TRUE(top);
    EXPECT_DOUBLE_EQ(top->volts, 20);
    EXPECT_DOUBLE_EQ(top->amps, 3.25);
    // An empty list of words gives no offer.
    EXPECT_FALSE(Hardware::topOffer({}));
    // A word that decodes to nothing plus an empty entry also gives no offer, rather than a zero
    // supply.
    EXPECT_FALSE(Hardware::topOffer({le(0xd000007b), reg::Bytes{}}));
}

TEST(TopOffer, EprChargerReadsAtItsFullPower) {
    // A 140 W charger: SPR fixed 5, 9, 15 V 3 A and 20 V 5 A (flags: EPR
    // capable, unconstrained), PPS 5-21 V 5 A, then its EPR offers.
    const auto top =
        Hardware::topOffer({le(0x0981912c), le(0x0002d12c), le(0x0004b12c), le(0x000641f4),
                            le(0xc1a43264), le(0x0008c1f4), le(0xd230968c)});
    ASSERT_TRUE(top);
    // The 140 W comes from the EPR words, not from the 20 V 5 A SPR offer at 100 W.
    EXPECT_DOUBLE_EQ(top->watts, 140);
}

// ---- EDID monitor name -----------------------------------------------------

// A base block with manufacturer "DEL", product 0x4226, and a display product
// name descriptor in the third slot; checksum fixed unless asked not to.
struct Edid {
    // A 128-byte base block; its descriptor slots sit at offsets 54, 72, 90 and 108, each 18 bytes
    // long.
    reg::Bytes b = reg::Bytes(128, 0);
    Edid() {
        const std::uint8_t header[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
        std::copy(std::begin(header), std::end(header), b.begin());
        b[8] = 0x10, b[9] = 0xac;   // D E L
        b[10] = 0x26, b[11] = 0x42; // 0x4226, little-endian
        // Slot 72 carries a serial-number descriptor (tag 0xff) ahead of the name in slot 90, so
        // the expected name can only be found by tag, not by position.
        descriptor(72, 0xff, "HXQ5YT3\n     ");
        descriptor(90, 0xfc, "DELL U2723QE\n");
    }
    // Writes a display descriptor: three zero bytes, then the tag, a reserved zero and 13 text
    // bytes; returns itself so calls chain.
    Edid& descriptor(std::size_t at, std::uint8_t tag, std::string_view text) {
        b[at] = b[at + 1] = b[at + 2] = 0;
        b[at + 3] = tag;
        b[at + 4] = 0;
        // Text shorter than 13 bytes is padded with spaces, and longer text is cut at 13.
        for (std::size_t i = 0; i < 13; ++i)
            b[at + 5 + i] = i < text.size() ? std::uint8_t(text[i]) : 0x20;
        return *this;
    }
    reg::Bytes done(bool fixSum = true) {
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < 127; ++i)
            sum = std::uint8_t(sum + b[i]);
        // The last byte makes all 128 bytes sum to zero mod 256; with fixSum false the total comes
        // out as one, so the block fails its checksum.
        b[127] = fixSum ? std::uint8_t(-sum) : std::uint8_t(-sum + 1);
        return b;
    }
};

struct EdidCase {
    const char* name;
    reg::Bytes edid;
    // Empty when the data should be rejected outright; otherwise the expected name, or the
    // manufacturer-and-product ID.
    std::optional<std::string> expected;
};

class EdidName : public ::testing::TestWithParam<EdidCase> {};

TEST_P(EdidName, NameOrIdOrNothing) {
    EXPECT_EQ(Hardware::edidName(GetParam().edid), GetParam().expected);
}

reg::Bytes withExtension() {
    reg::Bytes b = Edid().done();
    // Byte 126 still reports zero extensions, and the 0x55 filler is no valid block.
    b.resize(256, 0x55); // an extension block follows; only the base block counts
    return b;
}

// Puts the name in two consecutive product-name descriptors, slots 72 and 90, overwriting the
// serial one, so the cases can test how the pieces join.
reg::Bytes splitName(std::string_view first, std::string_view second) {
    return Edid().descriptor(72, 0xfc, first).descriptor(90, 0xfc, second).done();
}

// An extension block with its checksum fixed.
void seal(reg::Bytes& b, std::size_t block) {
    // Sums the block's first 127 bytes; byte 127 then gets the value that brings the total to zero
    // mod 256, as for the base block.
    std::uint8_t sum = 0;
    for (std::size_t i = block; i < block + 127; ++i)
        sum = std::uint8_t(sum + b[i]);
    b[block + 127] = std::uint8_t(-sum);
}

// A base block without a name, and a CTA-861 extension whose second detailed
// descriptor names the display (an empty name: no such descriptor).
reg::Bytes ctaExtension(std::string_view name, bool baseName = false) {
    Edid base;
    // A tag-0x10 dummy descriptor replaces the name, leaving the base block without one.
    if (!baseName) base.descriptor(90, 0x10, "");
    reg::Bytes b = base.done();
    // Byte 126 counts extension blocks; raising it by one while lowering the checksum byte by one
    // keeps the base block's sum at zero.
    b[126] = 1;
    b[127] = std::uint8_t(b[127] - 1);
    b.resize(256, 0);
    b[128] = 0x02, b[129] = 3, b[130] = 4 + 18; // descriptors after 18 bytes of data blocks
    if (!name.empty()) {
        Edid block;
        block.descriptor(0, 0xfc, name);
        // Descriptors start at block offset 22, so offset 4 + 36 = 40 is the second one; the
        // first, at 22, stays all zeros and has to be passed over.
        std::copy(block.b.begin(), block.b.begin() + 18, b.begin() + 128 + 4 + 36);
    }
    // The extension gets its own checksum over bytes 128..255 once the name is in place.
    seal(b, 128);
    return b;
}

// A base block without a name, and a DisplayID extension with a Product
// Identification data block (tag 0x20 in DisplayID 2.x, 0x00 in 1.x).
reg::Bytes displayId(std::uint8_t tag, std::string_view name) {
    Edid base;
    // As in ctaExtension, the base block loses its name and announces one extension with its
    // checksum kept.
    base.descriptor(90, 0x10, "");
    reg::Bytes b = base.done();
    b[126] = 1;
    b[127] = std::uint8_t(b[127] - 1);
    b.resize(256, 0);
    const std::size_t x = 128;
    b[x] = 0x70, b[x + 1] = 0x20;
    // A tiled-display block (0x12, 3 bytes) first, then product identification.
    const std::uint8_t tiled[] = {0x12, 0, 3, 1, 2, 3};
    // Each data block is tag, revision, payload length and payload; the tiled block comes first,
    // so the name is only found by stepping over a block.
    std::copy(std::begin(tiled), std::end(tiled), b.begin() + x + 5);
    std::size_t o = x + 5 + sizeof tiled;
    // The product block's payload holds 12 bytes ahead of the name plus the name itself, so its
    // length is 12 + size; for "163WU1" that is 18.
    b[o] = tag, b[o + 2] = std::uint8_t(12 + name.size());
    // The last of those 12 bytes gives the name's length, and the name follows without a
    // terminator.
    b[o + 14] = std::uint8_t(name.size());
    std::copy(name.begin(), name.end(), b.begin() + o + 15);
    // Byte 130 records the bytes of data blocks: 6 for the tiled block and 15 + size for the
    // product block.
    b[x + 2] = std::uint8_t(sizeof tiled + 15 + name.size());
    seal(b, x);
    return b;
}

reg::Bytes shortBlock() {
    reg::Bytes b = Edid().done();
    // 127 bytes, one short of a whole block.
    b.pop_back();
    return b;
}

reg::Bytes wrongHeader() {
    Edid e;
    // Spoils one header byte; done() still fixes the checksum, so only the header is wrong.
    e.b[1] = 0xfe;
    return e.done();
}

reg::Bytes noLetters() {
    Edid e;
    e.descriptor(90, 0x10, "");
    // With no name descriptor and zeroed manufacturer bytes, neither a name nor an ID can be
    // produced.
    e.b[8] = e.b[9] = 0;
    return e.done();
}

// A name ends at the first newline, NUL or control character; a blank name, or one starting with
// 0xff bytes, falls back to the ID; a name split over descriptors is joined until one piece ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdidName,
    ::testing::Values(
        EdidCase{"ProductName", Edid().done(), "DELL U2723QE"},
        EdidCase{"NameFillsAllThirteenBytes", Edid().descriptor(90, 0xfc, "ABCDEFGHIJKLM").done(),
                 "ABCDEFGHIJKLM"},
        EdidCase{"ExtensionBlocksIgnored", withExtension(), "DELL U2723QE"},
        EdidCase{"NoNameDescriptorGivesId", Edid().descriptor(90, 0x10, "").done(), "DEL 4226"},
        EdidCase{"ControlCharacterEndsName", Edid().descriptor(90, 0xfc, "DELL\x1b[2J\n").done(),
                 "DELL"},
        EdidCase{"NulEndsName",
                 Edid().descriptor(90, 0xfc, std::string_view("7Series55\0\0\0\0", 13)).done(),
                 "7Series55"},
        EdidCase{"OddByteFirstGivesId", Edid().descriptor(90, 0xfc, "\xff\xffLCDTV\n").done(),
                 "DEL 4226"},
        EdidCase{"SplitNameJoined", splitName("FLATRON L1510", "S\n"), "FLATRON L1510S"},
        EdidCase{"SecondNameAfterEndedOneIgnored", splitName("FLATRON\n", "L1510S\n"), "FLATRON"},
        EdidCase{"FirstEmptyNameSkipped", splitName("\n", "NV156FHM-N61\n"), "NV156FHM-N61"},
        EdidCase{"NameInCtaExtension", ctaExtension("SONY TV\n"), "SONY TV"},
        EdidCase{"CtaExtensionWithoutNameGivesId", ctaExtension(""), "DEL 4226"},
        EdidCase{"BaseNameBeforeExtension", ctaExtension("SONY TV\n", true), "DELL U2723QE"},
        EdidCase{"NameInDisplayId2", displayId(0x20, "163WU1"), "163WU1"},
        EdidCase{"NameInDisplayId1", displayId(0x00, "LQ134N1"), "LQ134N1"},
        EdidCase{"BlankNameGivesId", Edid().descriptor(90, 0xfc, "\n").done(), "DEL 4226"},
        EdidCase{"BadChecksum", Edid().done(false), std::nullopt},
        EdidCase{"Short", shortBlock(), std::nullopt},
        EdidCase{"Empty", reg::Bytes{}, std::nullopt},
        EdidCase{"WrongHeader", wrongHeader(), std::nullopt},
        EdidCase{"NoNameAndNoLetters", noLetters(), std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- USB4 router link rate ---------------------------------------------------

struct RateCase {
    const char* name;
    const char* text;
    std::optional<double> bps;
};

class LinkRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(LinkRate, PerLaneInBitsPerSecond) {
    // The text must be a positive number followed by " Gb/s"; zero, a negative number, another
    // unit, a missing unit or an absurdly large value all give nothing.
    EXPECT_EQ(sysfs::parseLinkRate(GetParam().text), GetParam().bps);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkRate,
                         ::testing::Values(RateCase{"Usb4Gen3", "20.0 Gb/s", 20e9},
                                           RateCase{"Tbt3", "10.0 Gb/s", 10e9},
                                           RateCase{"Gen4", "40.0 Gb/s", 40e9},
                                           RateCase{"Integer", "20 Gb/s", 20e9},
                                           RateCase{"Zero", "0.0 Gb/s", std::nullopt},
                                           RateCase{"NoUnit", "20.0", std::nullopt},
                                           RateCase{"OtherUnit", "20.0 Mb/s", std::nullopt},
                                           RateCase{"Negative", "-20.0 Gb/s", std::nullopt},
                                           RateCase{"Huge", "99999999.0 Gb/s", std::nullopt},
                                           RateCase{"Empty", "", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

struct MountCase {
    const char* name;
    const char* line;
    // Empty when the line is not a mountinfo line the parser accepts.
    std::optional<sysfs::MountLine> want;
};

} // namespace

namespace sysfs {
// Lets gtest print a MountLine in failure messages; it sits in namespace sysfs so
// argument-dependent lookup finds it.
void PrintTo(const MountLine& m, std::ostream* os) {
    *os << m.major << ":" << m.minor << " " << m.target << " from " << m.source;
}
} // namespace sysfs

namespace {

class MountinfoLine : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountinfoLine, FieldsWithEscapesUndone) {
    EXPECT_EQ(sysfs::parseMountinfoLine(GetParam().line), GetParam().want);
}

// The target is the fifth field and the source comes second after the " - " separator, past any
// optional fields; octal escapes \NNN are undone, \000 or a trailing " (deleted)" ends the target,
// and anything that is not three octal digits stays as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, MountinfoLine,
    ::testing::Values(
        MountCase{"Plain", "36 35 8:17 / /media/alice/STICK rw,nosuid shared:1 - vfat /dev/sdb1 rw",
                  sysfs::MountLine{8, 17, "/media/alice/STICK", "/dev/sdb1"}},
        MountCase{"NoOptionalFields", "36 35 0:42 / /run/user/1000 rw - tmpfs tmpfs rw",
                  sysfs::MountLine{0, 42, "/run/user/1000", "tmpfs"}},
        MountCase{"SeveralOptionalFields",
                  "36 35 8:1 /sub /mnt rw shared:1 master:2 propagate_from:3 - ext4 /dev/sda1 rw",
                  sysfs::MountLine{8, 1, "/mnt", "/dev/sda1"}},
        MountCase{"Escapes", R"(1 2 8:1 / /media/a/Tab\011B\134s\040x rw - ext4 /dev/disk\040a rw)",
                  sysfs::MountLine{8, 1, "/media/a/Tab\tB\\s x", "/dev/disk a"}},
        MountCase{"NotAnEscape", R"(1 2 8:1 / /m/Bad\9\04e\ rw - ext4 s rw)",
                  sysfs::MountLine{8, 1, R"(/m/Bad\9\04e\)", "s"}},
        MountCase{"EscapedNulEnds", R"(1 2 8:1 / /m/a\000b rw - ext4 s rw)",
                  sysfs::MountLine{8, 1, "/m/a", "s"}},
        MountCase{"Deleted", R"(1 2 8:1 / /media/a/Old\040(deleted) rw - ext4 s rw)",
                  sysfs::MountLine{8, 1, "/media/a/Old", "s"}},
        MountCase{"NoSuperOptions", "1 2 8:1 / /m rw - ext4 /dev/sda1",
                  sysfs::MountLine{8, 1, "/m", "/dev/sda1"}},
        MountCase{"NoSeparator", "1 2 8:1 / /m rw ext4 /dev/sda1 rw", std::nullopt},
        MountCase{"NoSource", "1 2 8:1 / /m rw - ext4", std::nullopt},
        MountCase{"BadNumbers", "1 2 8-1 / /m rw - ext4 s rw", std::nullopt},
        MountCase{"BadId", "x 2 8:1 / /m rw - ext4 s rw", std::nullopt},
        MountCase{"TooShort", "1 2 3", std::nullopt},
        MountCase{"Fstab", "/dev/sda1 / ext4 defaults 0 1", std::nullopt},
        MountCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(SysfsParse, MountinfoLineWithNulIsNone) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL in the string; a plain literal would end at the NUL and
    // test a different line.
    EXPECT_EQ(sysfs::parseMountinfoLine("1 2 8:1 / /m\0x rw - ext4 s rw"s), std::nullopt);
}

TEST(SysfsParse, UnitsAndBrackets) {
    // parseUnit needs unsigned digits followed by the given suffix; a wrong suffix, no digits, a
    // sign or no suffix give nothing.
    EXPECT_EQ(sysfs::parseUnit("5000mV", "mV"), 5000u);
    EXPECT_EQ(sysfs::parseUnit("3250mA", "mA"), 3250u);
    EXPECT_EQ(sysfs::parseUnit("5000mA", "mV"), std::nullopt);
    EXPECT_EQ(sysfs::parseUnit("mV", "mV"), std::nullopt);
    EXPECT_EQ(sysfs::parseUnit("-5mV", "mV"), std::nullopt);
    EXPECT_EQ(sysfs::parseUnit("5000", "mV"), std::nullopt);
    // bracketed returns the text inside the first [..] pair; an empty pair, no brackets, or a ]
    // before its [ give nothing.
    EXPECT_EQ(sysfs::bracketed("source [sink]"), "sink");
    EXPECT_EQ(sysfs::bracketed("[source] sink"), "source");
    EXPECT_EQ(sysfs::bracketed("[] sink"), std::nullopt);
    EXPECT_EQ(sysfs::bracketed("source sink"), std::nullopt);
    EXPECT_EQ(sysfs::bracketed("sink] [source"), std::nullopt);
}

} // namespace
