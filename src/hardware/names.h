#pragma once
// Registry class names and property keys, as the scan and change detection use them.

#include <string_view>

namespace names {

inline constexpr std::string_view Port = "IOPort";
inline constexpr std::string_view CablePlug = "IOPortTransportComponentCCUSBPDSOPp";
inline constexpr std::string_view HostPort = "AppleUSBHostPort";
inline constexpr std::string_view UsbDevice = "IOUSBHostDevice";
inline constexpr std::string_view Media = "IOMedia";
inline constexpr std::string_view TransportState = "IOPortTransportState";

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

inline constexpr std::string_view PortPrefix = "Port-USB-C@";
inline constexpr std::string_view UsbC = "USB-C";

} // namespace names
