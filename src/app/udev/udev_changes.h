#pragma once
// Hardware change notifications from a libudev monitor, read on the main
// thread through a QSocketNotifier on the monitor's socket.
//
// Implements: ChangeSource (app/changes.h). Registry classes map to udev
// events: "IOUSBHostDevice" = usb/usb_device, "IOPortTransportComponentCCUSBPDSOPp"
// = typec/typec_cable, "IOPortTransportState" = typec partners, alternate
// modes and ports; "IOServiceFirstMatch" = add or change,
// "IOServiceTerminate" = remove.

#include "app/changes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace udevmap {
// Which udev events a registration stands for.
struct Filter {
    std::string_view subsystem;
    std::vector<std::string_view> devtypes; // any of these
    bool removal = false;                   // remove, else add or change
};
// The filter of a registry class and notification type; none for unknown ones.
std::optional<Filter> filter(std::string_view cls, std::string_view type);
bool wants(const Filter& f, std::string_view subsystem, std::string_view devtype,
           std::string_view action);
} // namespace udevmap

class UdevChanges : public ChangeSource {
public:
    UdevChanges();
    ~UdevChanges() override;
    bool open() override;
    std::string error() const override { return error_; }
    std::optional<std::uint32_t> add(std::string_view cls, std::string_view type,
                                     std::function<void()> fn) override;

private:
    void receive();
    struct Registration {
        udevmap::Filter filter;
        std::function<void()> fn;
    };
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Registration> registrations_;
    std::string error_;
};
