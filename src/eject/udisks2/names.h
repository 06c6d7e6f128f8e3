#pragma once
// udisks2 D-Bus names, as the udisks2 arbitration backend uses them.

namespace udisks2 {

inline constexpr char Service[] = "org.freedesktop.UDisks2";
inline constexpr char ManagerPath[] = "/org/freedesktop/UDisks2";
inline constexpr char NoObject[] = "/";

inline constexpr char ObjectManager[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr char GetManagedObjects[] = "GetManagedObjects";

inline constexpr char Block[] = "org.freedesktop.UDisks2.Block";
inline constexpr char Device[] = "Device";
inline constexpr char DriveProp[] = "Drive";
inline constexpr char HintSystem[] = "HintSystem";
inline constexpr char CryptoBackingDevice[] = "CryptoBackingDevice";

inline constexpr char Partition[] = "org.freedesktop.UDisks2.Partition";

inline constexpr char Filesystem[] = "org.freedesktop.UDisks2.Filesystem";
inline constexpr char MountPoints[] = "MountPoints";
inline constexpr char Unmount[] = "Unmount";

inline constexpr char Encrypted[] = "org.freedesktop.UDisks2.Encrypted";
inline constexpr char Lock[] = "Lock";

inline constexpr char Drive[] = "org.freedesktop.UDisks2.Drive";
inline constexpr char Removable[] = "Removable";
inline constexpr char MediaRemovable[] = "MediaRemovable";
inline constexpr char ConnectionBus[] = "ConnectionBus";
inline constexpr char CanPowerOff[] = "CanPowerOff";
inline constexpr char Ejectable[] = "Ejectable";
inline constexpr char PowerOff[] = "PowerOff";
inline constexpr char Eject[] = "Eject";

inline constexpr char BusUsb[] = "usb";

// Option of every method call: polkit must not prompt; an action that would
// need a password fails with NotAuthorizedCanObtain instead.
inline constexpr char NoUserInteraction[] = "auth.no_user_interaction";

inline constexpr char ErrorPrefix[] = "org.freedesktop.UDisks2.Error.";
inline constexpr char ErrorDeviceBusy[] = "org.freedesktop.UDisks2.Error.DeviceBusy";
inline constexpr char ErrorNotAuthorizedCanObtain[] =
    "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain";
inline constexpr char ErrorNotMounted[] = "org.freedesktop.UDisks2.Error.NotMounted";
inline constexpr char ErrorFailed[] = "org.freedesktop.UDisks2.Error.Failed";

// Errors of the bus itself that mean the service is not there to answer.
inline constexpr const char* ServiceGone[] = {
    "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
    "org.freedesktop.DBus.Error.NoReply",        "org.freedesktop.DBus.Error.Disconnected",
    "org.freedesktop.DBus.Error.NoServer",       "org.freedesktop.DBus.Error.Timeout",
    "org.freedesktop.DBus.Error.TimedOut",
};

// libdbus' DBUS_TIMEOUT_INFINITE: unmounting flushes the disk's caches and can
// take minutes.
inline constexpr int NoTimeout = 0x7fffffff;
// The snapshot of the disks is read while the caller waits.
inline constexpr int SnapshotTimeoutMs = 5000;

} // namespace udisks2
