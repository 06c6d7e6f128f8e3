// The UAS test over a USB device's raw descriptor list: which lists offer a
// UAS setting, and which are malformed enough to count as absent.

#include "hardware/hardware.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

reg::Bytes device() {
    return {18, 1, 0x20, 0x03, 0, 0, 0, 9, 0xda, 0x0b, 0x10, 0x92, 0x01, 0x20, 1, 2, 3, 1};
}

reg::Bytes iface(std::uint8_t alt, std::uint8_t protocol, std::uint8_t cls = 8,
                 std::uint8_t sub = 6) {
    return {9, 4, 0, alt, 2, cls, sub, protocol, 0};
}

const reg::Bytes config{9, 2, 0, 0, 1, 1, 0, 0x80, 0x70};
const reg::Bytes endpoint{7, 5, 0x81, 2, 0, 4, 0};
const reg::Bytes companion{6, 0x30, 15, 0, 0, 0};
const reg::Bytes pipe{4, 0x24, 1, 0};

reg::Bytes cat(std::initializer_list<reg::Bytes> parts) {
    reg::Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Case {
    const char* name;
    reg::Bytes raw;
    std::optional<bool> want;
};

class UasSetting : public ::testing::TestWithParam<Case> {};

TEST_P(UasSetting, Walk) {
    EXPECT_EQ(Hardware::uasSetting(GetParam().raw), GetParam().want);
}

const reg::Bytes enclosure = cat({device(), config, iface(0, 0x50), endpoint, companion, endpoint,
                                  companion, iface(1, 0x62), endpoint, companion, pipe});

INSTANTIATE_TEST_SUITE_P(
    Cases, UasSetting,
    ::testing::Values(
        Case{"BulkOnlyAndUas", enclosure, true},
        Case{"BulkOnlyOnly", cat({device(), config, iface(0, 0x50), endpoint, endpoint}), false},
        // Protocol 0x62 of another class or subclass is no UAS.
        Case{"OtherClass", cat({device(), config, iface(0, 0x62, 3)}), false},
        Case{"OtherSubclass", cat({device(), config, iface(0, 0x62, 8, 5)}), false},
        Case{"DeviceDescriptorOnly", device(), false}, Case{"Empty", {}, std::nullopt},
        Case{"NoDeviceDescriptor", cat({config, iface(1, 0x62)}), std::nullopt},
        // A zero length would never move on; an overlong one runs past the end.
        Case{"ZeroLength", cat({device(), config, {0, 4}, iface(1, 0x62)}), std::nullopt},
        Case{"Overlong", cat({device(), config, {200, 4, 0, 1}}), std::nullopt},
        Case{"CutShort", reg::Bytes(enclosure.begin(), enclosure.end() - 2), std::nullopt},
        Case{"ShortInterface", cat({device(), config, {5, 4, 0, 1, 4}}), std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
