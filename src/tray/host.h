#pragma once
// Which program hosts tray icons (StatusNotifierItems) in this session: the
// process that owns org.kde.StatusNotifierWatcher on the session bus, named
// as the kernel names it ("gnome-shell", "plasmashell", "kded5", "waybar").

#include <QDBusConnection>

#include <string>

namespace status {

inline constexpr char watcherService[] = "org.kde.StatusNotifierWatcher";

// Empty without a watcher, or when its process cannot be told.
std::string trayHost(const QDBusConnection& bus);

} // namespace status
