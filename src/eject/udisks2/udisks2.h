#pragma once
// Disk arbitration through udisks2 on the system D-Bus.
//
// A session reads the mount table and udisks2's objects once when it opens
// (the caller waits for that), so every volume of one ejection is resolved
// against the same picture; unmount and eject are asynchronous calls whose
// replies arrive on the thread that opened the session (the main thread).

#include "eject/arbitration.h"
#include "hardware/registry.h"
#include "sysbus/system_bus.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace arb {

// The mount table, in table order.
using MountTable = std::function<std::vector<reg::MountRecord>()>;

class Udisks2 : public Arbitration {
public:
    // `address`: the D-Bus address of the bus udisks2 is on; empty for the
    // system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
    explicit Udisks2(MountTable mounts, const QString& address = {});
    ~Udisks2() override;
    Udisks2(const Udisks2&) = delete;
    Udisks2& operator=(const Udisks2&) = delete;

    // None when there is no bus, udisks2 is not running or does not answer.
    std::unique_ptr<Session> session() override;

private:
    MountTable mounts_;
    sysbus::SystemBus bus_;
};

} // namespace arb
