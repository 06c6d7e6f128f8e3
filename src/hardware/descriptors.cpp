// A USB device's raw descriptors as the kernel caches them (the
// `descriptors` file): the 18-byte device descriptor, then every
// configuration's descriptors as the device sent them, each starting with
// bLength and bDescriptorType.
#include "hardware/hardware.h"

namespace Hardware {

namespace {

constexpr std::size_t DeviceSize = 18;
constexpr std::uint8_t DeviceType = 0x01;
constexpr std::uint8_t InterfaceType = 0x04;
constexpr std::size_t InterfaceSize = 9;
constexpr std::uint8_t MassStorage = 0x08;
constexpr std::uint8_t Scsi = 0x06;
constexpr std::uint8_t Uas = 0x62;
// A configuration holds at most 64 KiB of descriptors (wTotalLength), a
// device at most 255 configurations; no honest list is longer than that.
constexpr std::size_t Limit = 255 * 65536;

} // namespace

// Walks by each descriptor's own bLength (wTotalLength and
// bNumConfigurations are not trusted). A zero length (which would loop),
// a length running past the end, a short interface descriptor or a list
// without its device descriptor make the whole list absent.
std::optional<bool> uasSetting(const reg::Bytes& raw) {
    if (raw.size() < DeviceSize || raw.size() > Limit || raw[0] != DeviceSize ||
        raw[1] != DeviceType)
        return std::nullopt;
    bool uas = false;
    std::size_t at = DeviceSize;
    while (at < raw.size()) {
        const std::size_t length = raw[at];
        if (length < 2 || length > raw.size() - at) return std::nullopt;
        if (raw[at + 1] == InterfaceType) {
            if (length < InterfaceSize) return std::nullopt;
            if (raw[at + 5] == MassStorage && raw[at + 6] == Scsi && raw[at + 7] == Uas) uas = true;
        }
        at += length;
    }
    return uas;
}

} // namespace Hardware
