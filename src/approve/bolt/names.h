#pragma once
// The D-Bus names of the system's Thunderbolt service (boltd), as the bolt
// approval backend uses them: /usr/share/dbus-1/interfaces/org.freedesktop.bolt.xml.

namespace bolt {

inline constexpr char Service[] = "org.freedesktop.bolt";
inline constexpr char ManagerPath[] = "/org/freedesktop/bolt";
inline constexpr char Manager[] = "org.freedesktop.bolt1.Manager";
inline constexpr char Device[] = "org.freedesktop.bolt1.Device";

// Manager.DeviceByUid(s uid) -> o; Manager.EnrollDevice(s uid, s policy,
// s flags) -> o; Device.Authorize(s flags).
inline constexpr char DeviceByUid[] = "DeviceByUid";
inline constexpr char EnrollDevice[] = "EnrollDevice";
inline constexpr char Authorize[] = "Authorize";
// A device enrolled with this policy is authorised whenever it appears.
inline constexpr char PolicyAuto[] = "auto";
inline constexpr char NoFlags[] = "";

// What polkit's refusal looks like on the bus.
inline constexpr const char* Refused[] = {
    "org.freedesktop.DBus.Error.AccessDenied",
    "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
    "org.freedesktop.PolicyKit1.Error.NotAuthorized",
    "org.freedesktop.PolicyKit1.Error.Cancelled",
};
// Errors of the bus itself that mean the service is not there to answer.
inline constexpr const char* ServiceGone[] = {
    "org.freedesktop.DBus.Error.ServiceUnknown",
    "org.freedesktop.DBus.Error.NameHasNoOwner",
    "org.freedesktop.DBus.Error.NoReply",
    "org.freedesktop.DBus.Error.Disconnected",
    "org.freedesktop.DBus.Error.NoServer",
    "org.freedesktop.DBus.Error.Timeout",
    "org.freedesktop.DBus.Error.TimedOut",
    "org.freedesktop.DBus.Error.SpawnFailed",
    "org.freedesktop.DBus.Error.SpawnServiceNotFound",
};

// A polkit password prompt can take as long as the user takes.
inline constexpr int NoTimeout = 0x7fffffff;
// Whether the service is there: asked while the menu is being built.
inline constexpr int LookTimeoutMs = 1000;

} // namespace bolt
