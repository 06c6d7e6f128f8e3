#pragma once
// Registry class names and property keys, as the scan and change detection use them.

#include <cstdint>
#include <string_view>

namespace names {

inline constexpr std::string_view Port = "IOPort";
inline constexpr std::string_view CablePlug = "IOPortTransportComponentCCUSBPDSOPp";
inline constexpr std::string_view HostPort = "AppleUSBHostPort";
inline constexpr std::string_view UsbDevice = "IOUSBHostDevice";
inline constexpr std::string_view Media = "IOMedia";
inline constexpr std::string_view TransportState = "IOPortTransportState";
// A port's power supply in force: ParentPortNumber, Voltage (mV), Current (mA).
inline constexpr std::string_view PowerSupply = "IOPortPowerSupply";
// A display connector tied to a port: ParentPortNumber, EDID (bytes, may be empty).
inline constexpr std::string_view Display = "IODisplayConnect";
// The USB4 / Thunderbolt router behind a port: ParentPortNumber, vendor and
// device names, LinkSpeed (bits per second per lane), LinkLanes.
inline constexpr std::string_view Router = "IOThunderboltSwitch";
// The notebook's battery: BatteryStatus ("Charging", "Discharging", "Not
// charging", "Full", "Unknown"), BatteryCapacity and ChargeLimit (percent).
inline constexpr std::string_view Battery = "AppleSmartBattery";
inline constexpr std::string_view BatteryStatus = "BatteryStatus";
inline constexpr std::string_view BatteryCapacity = "BatteryCapacity";
inline constexpr std::string_view ChargeLimit = "ChargeLimit";

inline constexpr std::string_view Description = "Description";
inline constexpr std::string_view PortNumber = "PortNumber";
inline constexpr std::string_view ConnectionActive = "ConnectionActive";
inline constexpr std::string_view ConnectionUUID = "ConnectionUUID";
inline constexpr std::string_view TransportsActive = "TransportsActive";
inline constexpr std::string_view PortLocation = "port-location";
inline constexpr std::string_view ParentPortType = "ParentPortTypeDescription";
inline constexpr std::string_view ParentPortNumber = "ParentPortNumber";
inline constexpr std::string_view Metadata = "Metadata";
inline constexpr std::string_view VDOs = "VDOs";
inline constexpr std::string_view ProductType = "Product Type";
inline constexpr std::string_view PdRevision = "PD Revision";
inline constexpr std::string_view LocationID = "locationID";
inline constexpr std::string_view UsbCPortNumber = "usb-c-port-number";
inline constexpr std::string_view LinkSpeed = "UsbLinkSpeed";
inline constexpr std::string_view ProductName = "USB Product Name";
inline constexpr std::string_view VendorId = "idVendor";
inline constexpr std::string_view ProductId = "idProduct";
inline constexpr std::string_view BcdUsb = "bcdUSB"; // the device's USB version, BCD (0x0320)
inline constexpr std::string_view BsdName = "BSD Name";
// A USB device's Binary Object Store (bytes) and its class (integer, 9 = hub).
inline constexpr std::string_view Bos = "BOS";
inline constexpr std::string_view DeviceClass = "bDeviceClass";
inline constexpr std::int64_t HubClass = 9;
// On a port: whether its connector has a SuperSpeed side (boolean; absent
// when no USB port is tied to it), and whether DisplayPort takes all four
// high-speed lanes (boolean).
inline constexpr std::string_view SuperSpeedSide = "SuperSpeedSide";
inline constexpr std::string_view DisplayPortOnly = "DisplayPortOnly";
// On a port: where it comes from ("typec", or "usb" for one built from the
// USB root-hub ports) and its connector ("usb-c", or "unknown").
inline constexpr std::string_view PortSource = "PortSource";
inline constexpr std::string_view SourceUsb = "usb";
inline constexpr std::string_view ConnectorShape = "ConnectorShape";
inline constexpr std::string_view ShapeUnknown = "unknown";
// On a port: the partner's source capabilities as USB PD PDO words (4 bytes
// each, little-endian), the port's power role ("source", "sink") and the
// Type-C current level in mA when no PD contract exists (1500, 3000).
inline constexpr std::string_view SourceCapabilities = "SourceCapabilities";
inline constexpr std::string_view PowerRole = "PowerRole";
inline constexpr std::string_view CurrentLevel = "CurrentLevel";
inline constexpr std::string_view Sink = "sink";
// On a port, what it can do itself: the SVIDs of its own alternate modes
// (texts, "ff01"; absent when it lists none), whether a USB4 port is tied to
// it (boolean; absent when none is), and its own USB PD object's sink and
// source capabilities (PDO words as above; absent without the object).
inline constexpr std::string_view PortModes = "PortModes";
inline constexpr std::string_view Usb4Port = "Usb4Port";
inline constexpr std::string_view PortSinkCapabilities = "PortSinkCapabilities";
inline constexpr std::string_view PortSourceCapabilities = "PortSourceCapabilities";
inline constexpr std::string_view DisplayPortSvid = "ff01";
inline constexpr std::string_view ThunderboltSvid = "8087";
// On a port: the partner offers DisplayPort (boolean), and the entered
// DisplayPort mode's hot-plug detect (boolean; absent without one, or before
// Linux 6.3).
inline constexpr std::string_view DisplayPortOffered = "DisplayPortOffered";
inline constexpr std::string_view HotPlugDetect = "HotPlugDetect";
// On a display connector: whether the desktop has it switched on (boolean).
inline constexpr std::string_view DisplayEnabled = "DisplayEnabled";
inline constexpr std::string_view Voltage = "Voltage";
inline constexpr std::string_view Current = "Current";
inline constexpr std::string_view Edid = "IODisplayEDID";
inline constexpr std::string_view VendorName = "Vendor Name";
inline constexpr std::string_view DeviceName = "Device Name";
inline constexpr std::string_view LinkLanes = "LinkLanes";
// Approval and device policy. On a router: false while it waits for a
// user's approval (its domain asks for one and it has none), and its
// unique id, the name the Thunderbolt service knows it by. On a USB
// device: false while a device policy keeps it out.
inline constexpr std::string_view Authorized = "Authorized";
inline constexpr std::string_view UniqueId = "UniqueId";
// On a USB device: its raw descriptor list (bytes), and the driver bound
// to its mass-storage interface ("uas", "usb-storage"; absent without one).
inline constexpr std::string_view Descriptors = "Descriptors";
inline constexpr std::string_view StorageDriver = "StorageDriver";
inline constexpr std::string_view UasDriver = "uas";
inline constexpr std::string_view BulkOnlyDriver = "usb-storage";

inline constexpr std::string_view PortPrefix = "Port-USB-C@";
inline constexpr std::string_view UsbC = "USB-C";

} // namespace names
