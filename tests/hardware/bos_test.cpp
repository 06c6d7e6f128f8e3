// The claimed top rate from a USB device's Binary Object Store, on the bytes
// of real devices and on stores cut short or with lengths that lie.

#include "hardware/hardware.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

reg::Bytes hex(const std::string& h) {
    reg::Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Real stores (rebuilt from the devices' decoded descriptors).
const std::string fl2000 = "050f160002"
                           "07100202000000"
                           "0a1003000c00020aff07";
const std::string elgato = "050f2a0003"
                           "0710021ef40000"
                           "0a1003000e00010aff07"
                           "14100a000100000000110000"
                           "30400a00"
                           "b0400a00";
// An AMD 5 Gb/s root hub: its SuperSpeedPlus capability lists only
// SuperSpeed attributes (5 Gb/s, protocol 0).
const std::string amdRootHub = "050f230002"
                               "0a100300080000000000"
                               "14100a000100000004110000"
                               "34000500"
                               "b4000500";

struct BosCase {
    const char* name;
    std::string bytes;
    std::optional<double> claim;
};

class Bos : public ::testing::TestWithParam<BosCase> {};

TEST_P(Bos, ClaimsTheTopRate) {
    EXPECT_EQ(Hardware::bosClaim(hex(GetParam().bytes)), GetParam().claim);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bos,
    ::testing::Values(BosCase{"SuperSpeed", fl2000, 5e9},
                      BosCase{"SuperSpeedPlusSymmetricTenGigabit", elgato, 10e9},
                      // Protocol SuperSpeed in a SuperSpeedPlus capability is no 10 Gb/s.
                      BosCase{"SuperSpeedPlusBelowTenGigabit", amdRootHub, 5e9},
                      // Asymmetric 10 Gb/s attributes (ST 1 and 3) claim nothing beyond SuperSpeed.
                      BosCase{"AsymmetricTenGigabit",
                              "050f2a0003"
                              "0710021ef40000"
                              "0a1003000e00010aff07"
                              "14100a000100000000110000"
                              "70400a00"
                              "f0400a00",
                              5e9},
                      // SuperSpeedPlus lanes of 5 Gb/s: more than USB 2, less than 10 Gb/s.
                      BosCase{"SuperSpeedPlusFiveGigabitLanes",
                              "050f200002"
                              "0710021ef40000"
                              "14100a000100000000110000"
                              "30400500"
                              "b0400500",
                              5e9},
                      BosCase{"Usb2Only",
                              "050f0c0001"
                              "07100206000000",
                              480e6},
                      BosCase{"NoCapabilities", "050f050000", 480e6},
                      BosCase{"Truncated", fl2000.substr(0, 28), std::nullopt},
                      BosCase{"HeaderOnlyPromisingMore", "050f160002", std::nullopt},
                      BosCase{"Empty", "", std::nullopt},
                      BosCase{"WrongHeaderType",
                              "050e160002"
                              "07100202000000"
                              "0a1003000c00020aff07",
                              std::nullopt},
                      BosCase{"CapabilityLongerThanTheStore",
                              "050f160002"
                              "ff100202000000"
                              "0a1003000c00020aff07",
                              std::nullopt},
                      BosCase{"ZeroLengthCapability",
                              "050f160002"
                              "00100202000000"
                              "0a1003000c00020aff07",
                              std::nullopt},
                      BosCase{"MoreCapabilitiesThanBytes",
                              "050f160003"
                              "07100202000000"
                              "0a1003000c00020aff07",
                              std::nullopt},
                      BosCase{"ShortSuperSpeedCapability",
                              "050f0c0001"
                              "07100308000000",
                              std::nullopt},
                      // SSAC says four attributes, the capability holds two.
                      BosCase{"SuperSpeedPlusAttributesPastItsLength",
                              "050f190001"
                              "14100a000300000000110000"
                              "30400a00"
                              "b0400a00",
                              std::nullopt},
                      // A descriptor of another type is stepped over, as the kernel does.
                      BosCase{"OtherDescriptorSkipped",
                              "050f160002"
                              "07110203000000"
                              "0a1003000c00020aff07",
                              5e9}),
    [](const auto& info) { return info.param.name; });

} // namespace
