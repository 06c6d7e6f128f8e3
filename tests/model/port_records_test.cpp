/*
 * Tests the port and device records: a PortState built from a number alone, copies that share no
 * state, and Device equality. The equality cases show that == compares name, rate, volumes and
 * location. Volume order and count matter, names are compared after canonical equivalence but with
 * case kept, and a NaN rate never compares equal.
 */
#include "model/port.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A bare port has no cable and no devices, so place falls back to "Port" and the number, and
// neither speedText nor verdict has anything to say.
TEST(PortRecords, PortFromNumberAloneIsIdle) {
    const PortState p(3);
    EXPECT_EQ(p.number, 3);
    EXPECT_FALSE(p.active);
    EXPECT_TRUE(p.uuid.empty());
    EXPECT_TRUE(p.location.empty());
    EXPECT_TRUE(p.transports.empty());
    EXPECT_FALSE(p.cable.has_value());
    EXPECT_TRUE(p.devices.empty());
    EXPECT_EQ(p.place(), "Port 3");
    EXPECT_FALSE(p.speedText());
    EXPECT_FALSE(p.verdict());
}

// Changing the copy's volumes, its cable through the optional, and its transports leaves the
// original untouched, so each record holds its own vectors and its own cable.
TEST(PortRecords, CopiesAreIndependent) {
    PortState a(1, true, "u1", "left", {"USB3"}, Cable{"5 Gb/s", 5e9, 60},
                {Device{"Disk", 5e9, {"Backup"}, 0x01000000}});
    PortState b = a;
    b.devices[0].volumes.push_back("Photos");
    b.cable->watts = 240;
    b.transports.clear();
    EXPECT_EQ(a.devices[0].volumes.size(), 1u);
    EXPECT_EQ(a.cable->watts, 60);
    EXPECT_EQ(a.transports.size(), 1u);
}

struct EqualityCase {
    const char* name;
    Device a, b;
    bool equal;
};

class DeviceEquality : public ::testing::TestWithParam<EqualityCase> {};

// Each case is checked both ways round, so an operator that depends on the order of its operands
// fails.
TEST_P(DeviceEquality, ComparesAllFourFields) {
    const auto& c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
}

// NaN is unequal even to itself, so two devices with NaN rates stay unequal even though every
// other field matches.
const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceEquality,
    ::testing::Values(
        EqualityCase{"Same", {"Disk", 5e9, {"A", "B"}, 7}, {"Disk", 5e9, {"A", "B"}, 7}, true},
        EqualityCase{"DifferentLoc", {"Disk", 5e9, {"A"}, 7}, {"Disk", 5e9, {"A"}, 8}, false},
        EqualityCase{
            "VolumeOrder", {"Disk", 5e9, {"A", "B"}, 7}, {"Disk", 5e9, {"B", "A"}, 7}, false},
        EqualityCase{"VolumeCount", {"Disk", 5e9, {"A"}, 7}, {"Disk", 5e9, {"A", "A"}, 7}, false},
        EqualityCase{"DifferentRate", {"Disk", 5e9, {}, 7}, {"Disk", 4.8e8, {}, 7}, false},
        EqualityCase{"NaNRateNeverEqual", {"Disk", nan, {}, 7}, {"Disk", nan, {}, 7}, false},
        // "é" precomposed vs "e" + combining acute: canonically equivalent.
        EqualityCase{
            "CanonicallyEquivalentNames", {"Caf\u00e9", 1, {}, 1}, {"Cafe\u0301", 1, {}, 1}, true},
        EqualityCase{"DifferentNames", {"Disk", 1, {}, 1}, {"disk", 1, {}, 1}, false}),
    [](const auto& info) { return info.param.name; });

} // namespace
