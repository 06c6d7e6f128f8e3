#pragma once
// The names a tray item speaks on the session bus: the StatusNotifierItem it
// is, the watcher it registers with and the DBusMenu that carries its menu.

namespace sni::names {

inline constexpr char Watcher[] = "org.kde.StatusNotifierWatcher";
inline constexpr char WatcherPath[] = "/StatusNotifierWatcher";
inline constexpr char RegisterItem[] = "RegisterStatusNotifierItem";

inline constexpr char Item[] = "org.kde.StatusNotifierItem"; // interface, and prefix of the name
inline constexpr char ItemPath[] = "/StatusNotifierItem";
inline constexpr char MenuPath[] = "/MenuBar";
inline constexpr char Menu[] = "com.canonical.dbusmenu";
inline constexpr char Properties[] = "org.freedesktop.DBus.Properties";

// The menu's protocol version.
inline constexpr unsigned MenuVersion = 3;

} // namespace sni::names
