/*
 * Names the tray host: the bus gives the pid owning the watcher service, and /proc/<pid>/comm
 * gives its name.
 */
#include "tray/host.h"

#include <QDBusConnectionInterface>

#include <fstream>

namespace status {

std::string trayHost(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return {};
    const QDBusReply<uint> pid = bus.interface()->servicePid(QLatin1String(watcherService));
    if (!pid.isValid() || pid.value() == 0) return {};
    std::ifstream comm("/proc/" + std::to_string(pid.value()) + "/comm");
    std::string name;
    // An unreadable comm file leaves the name empty.
    std::getline(comm, name);
    return name;
}

} // namespace status
