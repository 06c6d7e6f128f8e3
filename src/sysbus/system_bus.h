#pragma once
// A private connection to the system D-Bus (or to the bus a test names),
// made on first use and made again when the bus went away (a restart of the
// bus or of the service's machine). Each instance has a connection of its
// own, so a service's calls and signals never mix with another's.

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace sysbus {

// Where the system bus listens when DBUS_SYSTEM_BUS_ADDRESS is not set.
inline constexpr char DefaultSystemBus[] = "unix:path=/var/run/dbus/system_bus_socket";
inline constexpr char SystemBusEnv[] = "DBUS_SYSTEM_BUS_ADDRESS";

// $DBUS_SYSTEM_BUS_ADDRESS when set and not empty, else the standard socket.
QString systemBusAddress();

class SystemBus {
public:
    // `address`: empty for the system bus; `label` names the connection
    // ("plugscope-<label>-N") in Qt's list of connections.
    SystemBus(const QString& address, const QString& label);
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    // None when no bus answers at the address.
    std::optional<QDBusConnection> connection();

private:
    QString address_;
    QString name_;
    std::optional<QDBusConnection> bus_;
};

} // namespace sysbus
