#pragma once
// Approval through the system's Thunderbolt service, boltd, on the system
// D-Bus. Calls are asynchronous and allow polkit to ask the user (a
// password prompt of the desktop's polkit agent); replies arrive on the
// thread that made the Bolt (the main thread).

#include "approve/approval.h"
#include "sysbus/system_bus.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace approve {

class Bolt : public Approval {
public:
    // `address`: the D-Bus address of the bus boltd is on; empty for the
    // system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
    explicit Bolt(const QString& address = {});
    ~Bolt() override;
    Bolt(const Bolt&) = delete;
    Bolt& operator=(const Bolt&) = delete;

    // boltd owns its name, or the bus can start it.
    bool available() override;
    void authorize(const std::string& uid, Mode mode, std::function<void(Result)> done) override;

private:
    void call(const QString& path, const char* iface, const char* method, const QVariantList& args,
              std::function<void(Result, const QDBusMessage&)> then);

    sysbus::SystemBus bus_;
    std::unique_ptr<QObject> ctx_; // parent of the pending calls' watchers
};

} // namespace approve
