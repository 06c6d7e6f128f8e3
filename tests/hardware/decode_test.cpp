// Cable identity decoding: the cable VDO's speed, current and voltage fields,
// on hand-made values and on the Discover Identity answers of real cables.

#include "hardware/hardware.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

#include <optional>

namespace {

// Packs a 32-bit value into four bytes, least significant first, as each VDO element is stored;
// 0x18002e98 becomes {0x98, 0x2e, 0x00, 0x18}.
reg::Bytes le(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// What decode is expected to report for a cable: its speed text, its rate in bits per second and
// its watts.
struct Expect {
    const char* speed;
    double bps;
    std::int64_t watts;
};

// One hand-made case: the VDO elements, the cable type passed to decode, and the expected cable,
// where nullopt means decode refuses.
struct RawCase {
    const char* name;
    std::vector<reg::Bytes> vdos;
    std::int64_t type;
    std::optional<Expect> cable;
};

class DecodeRaw : public ::testing::TestWithParam<RawCase> {};

// Presence is checked with ASSERT first, so a case that should be refused never reaches the
// dereferences below.
TEST_P(DecodeRaw, ReadsElementThree) {
    const auto& c = GetParam();
    const auto got = Hardware::decode(c.vdos, c.type);
    ASSERT_EQ(got.has_value(), c.cable.has_value());
    if (!got) return;
    EXPECT_EQ(got->speed, c.cable->speed);
    EXPECT_EQ(got->bps, c.cable->bps);
    EXPECT_EQ(got->watts, c.cable->watts);
}

// Puts the given bytes at index 3 behind three empty elements, so only element three carries
// anything and the earlier elements cannot affect the result.
std::vector<reg::Bytes> with3(reg::Bytes b) {
    return {{}, {}, {}, std::move(b)};
}

// Among the types tried, only 3 and 4 decode. A list without a fourth element, or with an element
// three under four bytes, is refused. Bytes past the fourth are ignored, and speed indexes 5 and 7
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRaw,
    ::testing::Values(
        RawCase{"ZeroPassive", with3({0, 0, 0, 0}), 3, Expect{"480 Mb/s", 480e6, 60}},
        RawCase{"ActiveFiftyVoltFiveAmp", with3({0x42, 0x06, 0, 0}), 4,
                Expect{"10 Gb/s (USB4: 20)", 10e9, 240}},
        RawCase{"Gen4FiveAmp", with3({0x44, 0, 0, 0}), 3, Expect{"80 Gb/s", 80e9, 100}},
        RawCase{"FiftyVoltThreeAmp", with3({0x23, 0x06, 0, 0}), 3, Expect{"40 Gb/s", 40e9, 60}},
        RawCase{"ReservedCurrent", with3({0x60, 0, 0, 0}), 3, Expect{"480 Mb/s", 480e6, 60}},
        RawCase{"ExtraBytesIgnored", with3({0x01, 0, 0, 0, 0xff, 0xff}), 3,
                Expect{"5 Gb/s", 5e9, 60}},
        RawCase{"SpeedIndexFive", with3({0x05, 0, 0, 0}), 3, std::nullopt},
        RawCase{"SpeedIndexSeven", with3({0x47, 0x06, 0, 0}), 4, std::nullopt},
        RawCase{"TypeZero", with3({0, 0, 0, 0}), 0, std::nullopt},
        RawCase{"TypeFive", with3({0, 0, 0, 0}), 5, std::nullopt},
        RawCase{"ThreeElements", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 3, std::nullopt},
        RawCase{"ShortElement", with3({0x01, 0}), 3, std::nullopt},
        RawCase{"EmptyList", {}, 3, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Real e-marked cables: id_header, cert_stat, product, vdo1, vdo2, vdo3 as the
// kernel prints them in identity/, with the cable's PD revision.
struct RealCable {
    // The header and the two cable VDOs as 32-bit numbers, with the PD revision string that decode
    // receives.
    const char* name;
    const char* revision;
    std::uint32_t idHeader, vdo1, vdo2;
    std::optional<Expect> cable;
};

class RealCables : public ::testing::TestWithParam<RealCable> {};

TEST_P(RealCables, DecodeToSpeedAndWatts) {
    const auto& c = GetParam();
    // Six elements in identity/ order: header, cert_stat, product, vdo1, vdo2, vdo3. This puts
    // vdo1 at index 3, the element decode reads.
    const std::vector<reg::Bytes> vdos{le(c.idHeader), le(0), le(0), le(c.vdo1), le(c.vdo2), le(0)};
    // The cable type is bits 29..27 of the header. For 0x18002e98 that is 3; for 0x240020c2 it is
    // 4; an all-zero header gives 0, which decode refuses.
    const auto got = Hardware::decode(vdos, (c.idHeader >> 27) & 7, c.revision);
    ASSERT_EQ(got.has_value(), c.cable.has_value());
    if (!got) return;
    EXPECT_EQ(got->speed, c.cable->speed);
    EXPECT_EQ(got->bps, c.cable->bps);
    EXPECT_EQ(got->watts, c.cable->watts);
}

// Named expectations shared by several catalogue rows; each row pairs a speed with 100 W or 60 W.
const Expect usb2_100{"480 Mb/s", 480e6, 100};
const Expect gen1_100{"5 Gb/s", 5e9, 100};
const Expect gen1_60{"5 Gb/s", 5e9, 60};
const Expect gen2_100{"10 Gb/s (USB4: 20)", 10e9, 100};
const Expect gen2_60{"10 Gb/s (USB4: 20)", 10e9, 60};
const Expect gen3_100{"40 Gb/s", 40e9, 100};

// The revision decides how the current and voltage bits are read. That is why the same Nekteck VDO
// appears once under "3.0" and once under "2.0", and both rows give 100 W.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, RealCables,
    ::testing::Values(
        RealCable{"Nekteck100WUsb2FiveAmp", "3.0", 0x18002e98, 0xc1082040, 0, usb2_100},
        // PD 2.0: bits 10..9 are directionality bits, not 50 V. Never 240 W.
        RealCable{"Nekteck100WUsb2Pd2", "2.0", 0x18002e98, 0xc10827d0, 0, usb2_100},
        RealCable{"HongjuGen1FiveAmpPd2", "2.0", 0x18005694, 0x00084051, 0, gen1_100},
        RealCable{"HpGen1", "3.0", 0x180003f0, 0x11084851, 0, gen1_100},
        RealCable{"AnkerGen2ThreeAmpPd2", "2.0", 0x1c00291a, 0x11082032, 0, gen2_60},
        RealCable{"TargusGen1Pd2", "2.0", 0x18000000, 0x000827b1, 0, gen1_60},
        RealCable{"TargusGen2", "3.0", 0x18001048, 0x11082842, 0, gen2_100},
        RealCable{"CableMattersUsb4", "3.0", 0x1860060f, 0x11084042, 0, gen2_100},
        RealCable{"StarTechPassive40Pd2", "2.0", 0x1c0020c2, 0x11082052, 0, gen2_100},
        RealCable{"BelkinTbt3Passive", "3.0", 0x1c002b1d, 0x11082042, 0, gen2_100},
        RealCable{"CalDigitTbt4", "3.0", 0x1c002b1d, 0x11082043, 0, gen3_100},
        RealCable{"CableMattersTbt4Pd2", "2.0", 0x1c002b1d, 0x3208485a, 0, gen2_100},
        RealCable{"UnbrandedTbt3Pd2", "2.0", 0x1c0020c2, 0x21082852, 0, gen2_100},
        RealCable{"BelkinTbt3ActivePd2", "2.0", 0x240020c2, 0x21085858, 0, usb2_100},
        RealCable{"AppleTbt3Pro", "3.0", 0x240005ac, 0x434858da, 0x5a5f0001, gen2_100},
        RealCable{"AppleTbt3ProPd2", "2.0", 0x240005ac, 0x43085fda, 0, gen2_100},
        RealCable{"DellWd19tbCaptive", "3.0", 0x1c00413c, 0x110c2042, 0, gen2_100},
        RealCable{"HpG4DockCaptive", "3.0", 0x1c6017ef, 0x46082043, 0, gen3_100},
        RealCable{"NoEmarkerAllZero", "", 0, 0, 0, std::nullopt},
        // Synthetic EPR cables built from the PD field table: 5 A at 50 V.
        RealCable{"SyntheticEpr240Usb2", "3.0", 0x18000000, 0x000a2640, 0,
                  Expect{"480 Mb/s", 480e6, 240}},
        RealCable{"SyntheticEpr240Gen2", "3.1", 0x18000000, 0x000a2642, 0,
                  Expect{"10 Gb/s (USB4: 20)", 10e9, 240}}),
    [](const auto& info) { return info.param.name; });

// The expected rows show that only "1.0" and "2.0" cap this VDO at 100 W. An empty or "0.0"
// revision is rated like PD 3, giving 240 W, while the speed stays 480 Mb/s either way.
TEST(DecodeRevision, SameVdoRatedByRevision) {
    // The Nekteck PD 2.0 cable VDO read under PD 3 rules claims 50 V at 5 A.
    const std::vector<reg::Bytes> vdos{le(0x18002e98), le(0), le(0), le(0xc10827d0), le(0), le(0)};
    // One revision string and the watts expected under it.
    struct Row {
        const char* revision;
        std::int64_t watts;
    };
    for (const Row& r : {Row{"2.0", 100}, Row{"1.0", 100}, Row{"3.0", 240}, Row{"3.1", 240},
                         Row{"", 240}, Row{"0.0", 240}}) {
        const auto got = Hardware::decode(vdos, 3, r.revision);
        // The revision is streamed into each failure message so the failing row is named; ASSERT
        // stops before a missing result is dereferenced.
        ASSERT_TRUE(got) << r.revision;
        EXPECT_EQ(got->speed, "480 Mb/s") << r.revision;
        EXPECT_EQ(got->watts, r.watts) << r.revision;
    }
}

} // namespace
