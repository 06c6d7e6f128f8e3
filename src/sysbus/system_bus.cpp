#include "sysbus/system_bus.h"

#include <atomic>
#include <cstdlib>

namespace sysbus {

QString systemBusAddress() {
    const char* env = std::getenv(SystemBusEnv);
    return env && *env ? QString::fromLocal8Bit(env) : QString::fromLatin1(DefaultSystemBus);
}

SystemBus::SystemBus(const QString& address, const QString& label)
    : address_(address.isEmpty() ? systemBusAddress() : address) {
    static std::atomic<int> count{0};
    name_ = QStringLiteral("plugscope-%1-%2").arg(label).arg(count++);
}

SystemBus::~SystemBus() {
    bus_.reset();
    // Whoever still holds a copy of the connection keeps it open.
    QDBusConnection::disconnectFromBus(name_);
}

std::optional<QDBusConnection> SystemBus::connection() {
    if (bus_ && bus_->isConnected()) return bus_;
    if (bus_) {
        // The bus went away: start over with a fresh connection.
        bus_.reset();
        QDBusConnection::disconnectFromBus(name_);
    }
    QDBusConnection c = QDBusConnection::connectToBus(address_, name_);
    if (!c.isConnected()) {
        QDBusConnection::disconnectFromBus(name_);
        return std::nullopt;
    }
    bus_ = c;
    return bus_;
}

} // namespace sysbus
