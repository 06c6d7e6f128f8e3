/*
 * Turns registry-style change subscriptions into libudev monitor events. `filter` maps a class and
 * notification type to a subsystem, device types and an action set. `open` creates the udev
 * context and netlink monitor, and hooks the monitor's socket to a QSocketNotifier. `add` widens
 * the kernel-side subsystem filter and stores the callback. `receive` runs on each readable
 * notification and calls every registration that wants the event, so `open` must succeed before
 * `add`, which otherwise returns none.
 */
#include "app/udev/udev_changes.h"

#include "app/udev/names.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace udevmap {

std::optional<Filter> filter(std::string_view cls, std::string_view type) {
    Filter f;
    // Only these two types give a filter; any other type yields none, so `add` returns none too.
    if (type == "IOServiceFirstMatch")
        f.removal = false;
    else if (type == "IOServiceTerminate")
        f.removal = true;
    else
        return std::nullopt;
    if (cls == "IOUSBHostDevice") {
        f.subsystem = udevn::usb;
        f.devtypes = {udevn::usbDevice};
    } else if (cls == "IOPortTransportComponentCCUSBPDSOPp") {
        f.subsystem = udevn::typec;
        f.devtypes = {udevn::typecCable};
    } else if (cls == "IOPortTransportState") {
        f.subsystem = udevn::typec;
        f.devtypes = {udevn::typecPartner, udevn::typecAltMode, udevn::typecPort};
    } else {
        return std::nullopt;
    }
    return f;
}

bool wants(const Filter& f, std::string_view subsystem, std::string_view devtype,
           std::string_view action) {
    if (subsystem != f.subsystem) return false;
    if (std::find(f.devtypes.begin(), f.devtypes.end(), devtype) == f.devtypes.end()) return false;
    // A removal filter matches only "remove"; others match "add" or "change", so a usb_device
    // "change" fires a FirstMatch registration.
    return f.removal ? action == udevn::remove : (action == udevn::add || action == udevn::change);
}

} // namespace udevmap

UdevChanges::UdevChanges() = default;

UdevChanges::~UdevChanges() {
    // The notifier is destroyed before the monitor whose socket it watches is released.
    notifier_.reset();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

bool UdevChanges::open() {
    // A second `open` keeps the existing monitor and succeeds.
    if (monitor_) return true;
    udev_ = udev_new();
    if (!udev_) {
        error_ = std::string("udev_new: ") + std::strerror(errno);
        return false;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, udevn::source);
    if (!monitor_) {
        // A null monitor may leave errno at zero, and EPROTONOSUPPORT then gives the message a
        // reason.
        error_ = std::string("udev monitor: ") + std::strerror(errno ? errno : EPROTONOSUPPORT);
        return false;
    }
    // `udev_monitor_enable_receiving` returns a negative errno, hence `strerror(-r)`.
    if (const int r = udev_monitor_enable_receiving(monitor_); r < 0) {
        error_ = std::string("udev monitor: ") + std::strerror(-r);
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    notifier_ =
        std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { receive(); });
    return true;
}

std::optional<std::uint32_t> UdevChanges::add(std::string_view cls, std::string_view type,
                                              std::function<void()> fn) {
    if (!monitor_) return std::nullopt;
    auto f = udevmap::filter(cls, type);
    if (!f) return std::nullopt;
    // Filtered in the kernel by subsystem: the monitor is woken only for
    // these, and the device types are told apart here.
    const std::string subsystem(f->subsystem);
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, subsystem.c_str(), nullptr) < 0 ||
        udev_monitor_filter_update(monitor_) < 0)
        return std::nullopt;
    registrations_.push_back({std::move(*f), std::move(fn)});
    // The id is the registration count after this one: the first `add` returns 1, the second 2.
    return std::uint32_t(registrations_.size());
}

void UdevChanges::receive() {
    // Drains every queued event: the socket stays readable until it is empty.
    while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
        const char* s = udev_device_get_subsystem(dev);
        const char* t = udev_device_get_devtype(dev);
        const char* a = udev_device_get_action(dev);
        // Missing fields become empty strings, and they are copied before the unref can free the
        // device's storage.
        const std::string subsystem = s ? s : "", devtype = t ? t : "", action = a ? a : "";
        udev_device_unref(dev);
        // Every matching registration runs, in the order added, so one event can fire several.
        for (const Registration& r : registrations_)
            if (udevmap::wants(r.filter, subsystem, devtype, action)) r.fn();
    }
}
