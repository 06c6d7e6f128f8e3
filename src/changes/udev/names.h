#pragma once
// udev names: the netlink source, subsystems, device types and actions.

#include <string_view>

namespace udevn {
inline constexpr const char* source = "udev"; // events after udevd processed them
inline constexpr std::string_view usb = "usb";
inline constexpr std::string_view usbDevice = "usb_device";
inline constexpr std::string_view typec = "typec";
inline constexpr std::string_view typecCable = "typec_cable";
inline constexpr std::string_view typecPartner = "typec_partner";
inline constexpr std::string_view typecPort = "typec_port";
inline constexpr std::string_view typecAltMode = "typec_alternate_mode";
inline constexpr std::string_view usbInterface = "usb_interface";
inline constexpr std::string_view block = "block";
inline constexpr std::string_view powerSupply = "power_supply";
inline constexpr std::string_view drm = "drm";
inline constexpr std::string_view thunderbolt = "thunderbolt";
inline constexpr std::string_view usbPowerDelivery = "usb_power_delivery";
inline constexpr std::string_view add = "add";
inline constexpr std::string_view change = "change"; // cable identity arrives as a change
inline constexpr std::string_view remove = "remove";
// Set by umockdev to the testbed directory whose sys/ and events its preload
// library hands the process in place of the kernel's.
inline constexpr const char* testbedDir = "UMOCKDEV_DIR";
// The mount table: poll(2) reports POLLPRI (and POLLERR) once per change.
inline constexpr const char* mountTable = "/proc/self/mountinfo";
} // namespace udevn
