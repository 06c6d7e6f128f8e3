#pragma once
// The desktop notification interface on the session bus
// (specifications.freedesktop.org/notification-spec, version 1.2).

namespace notify::names {

inline constexpr char Service[] = "org.freedesktop.Notifications";
inline constexpr char Path[] = "/org/freedesktop/Notifications";
inline constexpr char Interface[] = "org.freedesktop.Notifications";
inline constexpr char Notify[] = "Notify";
inline constexpr char CloseNotification[] = "CloseNotification";
inline constexpr char GetCapabilities[] = "GetCapabilities";
inline constexpr char ActionInvoked[] = "ActionInvoked";
inline constexpr char NotificationClosed[] = "NotificationClosed";

// Capabilities: the body may carry markup; actions are shown.
inline constexpr char BodyMarkup[] = "body-markup";
inline constexpr char Actions[] = "actions";

// Hints: the desktop entry that sent it (the server shows its name and icon),
// and the kind of event.
inline constexpr char DesktopEntry[] = "desktop-entry";
inline constexpr char Category[] = "category";
inline constexpr char DeviceCategory[] = "device";

} // namespace notify::names
