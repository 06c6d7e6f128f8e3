#pragma once
// Every sysfs and procfs name the sysfs registry reads (relative to the root),
// and the values it presents that come from nowhere else.

#include <string_view>

namespace sysfs {

// Listings.
inline constexpr std::string_view TypecClass = "sys/class/typec";
inline constexpr std::string_view UsbDevices = "sys/bus/usb/devices";
inline constexpr std::string_view BlockClass = "sys/class/block";
inline constexpr std::string_view DevBlock = "sys/dev/block";
inline constexpr std::string_view MountInfo = "proc/self/mountinfo";

// Type-C objects: "port<N>", "port<N>-partner", "port<N>-cable",
// partner alternate modes "port<N>-partner.<K>".
inline constexpr std::string_view PortPrefix = "port";
inline constexpr std::string_view PartnerSuffix = "-partner";
inline constexpr std::string_view CableSuffix = "-cable";

// Cable identity (Discover Identity VDOs, in response order).
inline constexpr std::string_view Identity = "identity";
inline constexpr std::string_view IdHeader = "id_header";
inline constexpr std::string_view IdentityFiles[] = {
    "id_header",         "cert_stat",         "product",
    "product_type_vdo1", "product_type_vdo2", "product_type_vdo3",
};
inline constexpr std::string_view PdRevision = "usb_power_delivery_revision";

// Alternate modes.
inline constexpr std::string_view Svid = "svid";
inline constexpr std::string_view Active = "active";
inline constexpr std::string_view Yes = "yes";
inline constexpr std::string_view DisplayPortSvid = "ff01";

// USB4 ports linked from a Type-C port: "usb4_port<M>" with its "link".
inline constexpr std::string_view Usb4PortPrefix = "usb4_port";
inline constexpr std::string_view Usb4Link = "link";
inline constexpr std::string_view Usb4LinkUsb4 = "usb4";
inline constexpr std::string_view Usb4LinkTbt = "tbt";

// USB: root hubs "usb<B>", root ports "usb<B>-port<P>", devices "<B>-<P>[.<P>...]".
inline constexpr std::string_view RootHubPrefix = "usb";
inline constexpr std::string_view RootPortInfix = "-port";
inline constexpr std::string_view Connector = "connector";
inline constexpr std::string_view Speed = "speed";
inline constexpr std::string_view Product = "product";
inline constexpr std::string_view IdVendor = "idVendor";
inline constexpr std::string_view IdProduct = "idProduct";
inline constexpr std::string_view Version = "version"; // " 3.20": the device's bcdUSB

// Block devices.
inline constexpr std::string_view Holders = "holders";

// ACPI _PLD position of a Type-C port.
inline constexpr std::string_view PhysicalLocation = "physical_location";
inline constexpr std::string_view Panel = "panel";
inline constexpr std::string_view HorizontalPosition = "horizontal_position";
inline constexpr std::string_view Left = "left";
inline constexpr std::string_view Right = "right";
inline constexpr std::string_view Front = "front";
inline constexpr std::string_view Back = "back";

// The root hub's own interface, "<B>-0:1.0", holds its ports.
inline constexpr std::string_view RootHubInterface = "-0:1.0";
// Root hubs at this speed (Mb/s) and above are SuperSpeed.
inline constexpr double SuperSpeedMbps = 5000;

// Block device nodes, as the mount table names them.
inline constexpr std::string_view DevPrefix = "/dev/";

// What "TransportsActive" lists.
inline constexpr std::string_view TransportUsb2 = "USB2";
inline constexpr std::string_view TransportUsb3 = "USB3";
inline constexpr std::string_view TransportCio = "CIO";
inline constexpr std::string_view TransportDisplayPort = "DisplayPort";

} // namespace sysfs
