#pragma once
// Every sysfs and procfs name the sysfs registry reads (relative to the root),
// and the values it presents that come from nowhere else.

#include <cstddef>
#include <string_view>

namespace sysfs {

// Listings.
inline constexpr std::string_view TypecClass = "sys/class/typec";
inline constexpr std::string_view UsbDevices = "sys/bus/usb/devices";
inline constexpr std::string_view BlockClass = "sys/class/block";
inline constexpr std::string_view DevBlock = "sys/dev/block";
inline constexpr std::string_view MountInfo = "proc/self/mountinfo";
inline constexpr std::string_view PowerSupplyClass = "sys/class/power_supply";
inline constexpr std::string_view ThunderboltDevices = "sys/bus/thunderbolt/devices";

// A class device's parent device link, and the class directories the
// parent device holds its class devices in when the link is missing.
inline constexpr std::string_view Device = "device";
inline constexpr std::string_view TypecDir = "typec";
inline constexpr std::string_view PowerSupplyDir = "power_supply";

// Port power: "[source] sink" with the current role bracketed, and the VBUS
// current level "default", "1.5A", "3.0A" or "usb_power_delivery".
inline constexpr std::string_view PowerRole = "power_role";
inline constexpr std::string_view Sink = "sink";
inline constexpr std::string_view PowerOperationMode = "power_operation_mode";
inline constexpr std::string_view Current1500 = "1.5A";
inline constexpr std::string_view Current3000 = "3.0A";

// USB Power Delivery objects: <partner>/usb_power_delivery/source-capabilities/
// "<pos>:<type>/" with values that carry their unit ("5000mV").
inline constexpr std::string_view UsbPowerDelivery = "usb_power_delivery";
inline constexpr std::string_view SourceCapabilities = "source-capabilities";
// The port's own object, linked the same way from the port: what it takes
// (sink) and gives (source). Sink objects hold operational values.
inline constexpr std::string_view SinkCapabilities = "sink-capabilities";
inline constexpr std::string_view PdoOperationalCurrent = "operational_current";
inline constexpr std::string_view PdoOperationalPower = "operational_power";
inline constexpr std::string_view FixedSupply = "fixed_supply";
inline constexpr std::string_view VariableSupply = "variable_supply";
inline constexpr std::string_view BatterySupply = "battery";
inline constexpr std::string_view ProgrammableSupply = "programmable_supply";
inline constexpr std::string_view AdjustableSupply = "spr_adjustable_voltage_supply";
inline constexpr std::string_view PdoVoltage = "voltage";
inline constexpr std::string_view PdoMinVoltage = "minimum_voltage";
inline constexpr std::string_view PdoMaxVoltage = "maximum_voltage";
inline constexpr std::string_view PdoMaxCurrent = "maximum_current";
inline constexpr std::string_view PdoMaxPower = "maximum_power";
inline constexpr std::string_view PdoMaxCurrent15V = "maximum_current_9V_to_15V";
inline constexpr std::string_view PdoMaxCurrent20V = "maximum_current_15V_to_20V";
inline constexpr std::string_view MilliVolt = "mV";
inline constexpr std::string_view MilliAmp = "mA";
inline constexpr std::string_view MilliWatt = "mW";

// Type-C power supplies, named by driver: UCSI "ucsi-source-psy-<dev><con>"
// (connectors from 1), TCPM "tcpm-source-psy-<dev>", ChromeOS EC
// "CROS_USBPD_CHARGER<n>" (EC ports from 0). Values in µV and µA.
inline constexpr std::string_view UcsiSupplyPrefix = "ucsi-source-psy-";
inline constexpr std::string_view TcpmSupplyPrefix = "tcpm-source-psy-";
inline constexpr std::string_view CrosSupplyPrefix = "CROS_USBPD_CHARGER";
inline constexpr std::string_view Online = "online";
inline constexpr std::string_view UsbType = "usb_type";
inline constexpr std::string_view UsbTypePd = "[PD]";
inline constexpr std::string_view UsbTypePps = "[PD_PPS]";
inline constexpr std::string_view VoltageNow = "voltage_now";
inline constexpr std::string_view CurrentNow = "current_now";
inline constexpr std::string_view CurrentMax = "current_max";
inline constexpr double TypecVolts = 5; // VBUS without a PD contract

// Batteries "BAT<n>" of type "Battery": "status", "capacity" (percent) and,
// where a charge limit is set, "charge_control_end_threshold" (percent).
inline constexpr std::string_view BatteryPrefix = "BAT";
inline constexpr std::string_view Type = "type";
inline constexpr std::string_view BatteryType = "Battery";
inline constexpr std::string_view Capacity = "capacity";
inline constexpr std::string_view ChargeEndThreshold = "charge_control_end_threshold";

// DRM connector linked from a Type-C port, and the port linked back from
// the connector ("typec_connector" in sys/class/drm/card<N>-<name>).
inline constexpr std::string_view DrmConnector = "drm_connector";
inline constexpr std::string_view DrmClass = "sys/class/drm";
inline constexpr std::string_view TypecConnector = "typec_connector";
inline constexpr std::string_view Status = "status";
inline constexpr std::string_view Connected = "connected";
inline constexpr std::string_view Edid = "edid";
// "enabled" or "disabled": whether the desktop drives the connector.
inline constexpr std::string_view Enabled = "enabled";
inline constexpr std::string_view Disabled = "disabled";

// USB4 routers "<domain>-<route hex>"; link rate "20.0 Gb/s" per lane.
inline constexpr std::string_view VendorName = "vendor_name";
inline constexpr std::string_view DeviceName = "device_name";
inline constexpr std::string_view RxSpeed = "rx_speed";
inline constexpr std::string_view RxLanes = "rx_lanes";
inline constexpr std::string_view TxSpeed = "tx_speed";
inline constexpr std::string_view TxLanes = "tx_lanes";
// A router's approval ("0" none, "1" approved, "2" with a key), its
// unique id, and its domain "domain<N>" whose "security" says whether a
// user must approve ("user", "secure") or not ("none", "dponly", ...).
inline constexpr std::string_view Authorized = "authorized";
inline constexpr std::string_view UniqueId = "unique_id";
inline constexpr std::string_view DomainPrefix = "domain";
inline constexpr std::string_view Security = "security";
inline constexpr std::string_view SecurityUser = "user";
inline constexpr std::string_view SecuritySecure = "secure";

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
// The entered DisplayPort mode's hot-plug detect, "1" or "0" (Linux 6.3 and later).
inline constexpr std::string_view Hpd = "hpd";
// A DisplayPort mode's pin assignments, the one in force bracketed ("C [D]").
// C and E carry DisplayPort on all four high-speed lanes.
inline constexpr std::string_view DisplayPortDir = "displayport";
inline constexpr std::string_view PinAssignment = "pin_assignment";
inline constexpr std::string_view DisplayPortOnlyPins = "CE";

// USB4 ports linked from a Type-C port: "usb4_port<M>" with its "link".
inline constexpr std::string_view Usb4PortPrefix = "usb4_port";
inline constexpr std::string_view Usb4Link = "link";
inline constexpr std::string_view Usb4LinkUsb4 = "usb4";
inline constexpr std::string_view Usb4LinkTbt = "tbt";

// USB: root hubs "usb<B>", root ports "usb<B>-port<P>", devices "<B>-<P>[.<P>...]".
inline constexpr std::string_view RootHubPrefix = "usb";
inline constexpr std::string_view RootPortInfix = "-port";
inline constexpr std::string_view Connector = "connector";
// A root port's kind as the firmware marks it ("hotplug": an external
// connector), its _PLD location ("0x80000301"), and its other-speed half.
inline constexpr std::string_view ConnectType = "connect_type";
inline constexpr std::string_view Hotplug = "hotplug";
inline constexpr std::string_view Location = "location";
inline constexpr std::string_view Peer = "peer";
inline constexpr std::string_view Speed = "speed";
inline constexpr std::string_view Product = "product";
inline constexpr std::string_view IdVendor = "idVendor";
inline constexpr std::string_view IdProduct = "idProduct";
inline constexpr std::string_view Version = "version";          // " 3.20": the device's bcdUSB
inline constexpr std::string_view DeviceClass = "bDeviceClass"; // "09" for a hub
// The device's Binary Object Store (kernel 6.9 and later; binary, at most
// 64 KiB). Its read waits on the device's lock.
inline constexpr std::string_view BosDescriptors = "bos_descriptors";
inline constexpr std::size_t BosMax = 65536;

// A USB device's raw descriptors (binary), and its interfaces
// "<B>-<P>:<C>.<I>" with their class ("08" mass storage) and driver link.
inline constexpr std::string_view Descriptors = "descriptors";
inline constexpr std::string_view InterfaceClass = "bInterfaceClass";
inline constexpr std::string_view MassStorageClass = "08";
inline constexpr std::string_view Driver = "driver";

// Block devices.
inline constexpr std::string_view Holders = "holders";

// ACPI _PLD position of a Type-C port.
inline constexpr std::string_view PhysicalLocation = "physical_location";
inline constexpr std::string_view Panel = "panel";
inline constexpr std::string_view HorizontalPosition = "horizontal_position";
inline constexpr std::string_view VerticalPosition = "vertical_position";
inline constexpr std::string_view Unknown = "unknown";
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
