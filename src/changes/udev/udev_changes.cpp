/*
 * Turns registrations, each a registry class with a notification type, into udev monitor filters,
 * and calls each registration's callback when a matching uevent arrives or the mount table
 * changes. filter maps a class and type to a Filter, and wants tests one event against it.
 * describes decides, through changesFor, whether the live monitor applies at all. UdevChanges must
 * be opened before add accepts anything: open creates the monitor and puts its socket on the loop,
 * so receive runs on each wake-up, drains the socket, then asks broken whether it went quiet, and
 * otherwise gives it up through stop.
 */
#include "changes/udev/udev_changes.h"

#include "changes/udev/names.h"
#include "loop/trace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace udevmap {

// The type is checked before the class, so an unknown type rejects even a known class. Classes
// that set no devtypes accept any device type of their subsystem, and "IOMountTable" leaves the
// subsystem empty and sets only mounts.
std::optional<Filter> filter(std::string_view cls, std::string_view type) {
    Filter f;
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
    } else if (cls == "IOUSBHostInterface") {
        f.subsystem = udevn::usb;
        f.devtypes = {udevn::usbInterface};
    } else if (cls == "IOMedia") {
        f.subsystem = udevn::block;
    } else if (cls == "IOPMPowerSource") {
        f.subsystem = udevn::powerSupply;
    } else if (cls == "IODisplayConnect") {
        f.subsystem = udevn::drm;
    } else if (cls == "IOThunderboltSwitch") {
        f.subsystem = udevn::thunderbolt;
    } else if (cls == "IOUSBPDPowerObject") {
        f.subsystem = udevn::usbPowerDelivery;
    } else if (cls == "IOMountTable") {
        f.mounts = true;
    } else {
        return std::nullopt;
    }
    return f;
}

bool wants(const Filter& f, std::string_view subsystem, std::string_view devtype,
           std::string_view action) {
    // A mount-table filter never matches a uevent; mounted serves it instead. For a removal filter
    // only the remove action counts, otherwise add and change both do, and any other action is
    // ignored: a usb event with devtype usbDevice and action add calls an
    // IOUSBHostDevice/IOServiceFirstMatch registration but not its IOServiceTerminate twin.
    if (f.mounts || subsystem != f.subsystem) return false;
    if (!f.devtypes.empty() &&
        std::find(f.devtypes.begin(), f.devtypes.end(), devtype) == f.devtypes.end())
        return false;
    return f.removal ? action == udevn::remove : (action == udevn::add || action == udevn::change);
}

bool describes(std::string_view root, const char* testbed) {
    // Trailing slashes are cut but a lone "/" is kept, so "///" becomes "/" and counts as the live
    // system, while "/tmp/tb//" becomes "/tmp/tb" for the comparison with the testbed.
    const auto trim = [](std::string_view p) {
        while (p.size() > 1 && p.back() == '/')
            p.remove_suffix(1);
        return p;
    };
    root = trim(root);
    if (root == "/") return true;
    // With no testbed, an empty one or an empty root, only the live root could match, and that was
    // handled above.
    if (!testbed || !*testbed || root.empty()) return false;
    if (trim(testbed) == root) return true;
    // The same directory spelled differently (a relative root, a link).
    std::error_code e1, e2;
    const auto a = std::filesystem::canonical(std::string(root), e1);
    const auto b = std::filesystem::canonical(testbed, e2);
    // Either path failing to resolve, for example because it does not exist, means no match.
    return !e1 && !e2 && a == b;
}

} // namespace udevmap

std::unique_ptr<ChangeSource> changesFor(const std::string& root, Loop& loop) {
    // getenv gives null when the variable is unset, and describes then accepts only the root "/".
    if (udevmap::describes(root, std::getenv(udevn::testbedDir)))
        return std::make_unique<UdevChanges>(loop);
    return std::make_unique<NoChanges>();
}

UdevChanges::UdevChanges(Loop& loop) : loop_(loop) {}

// The watches are dropped before the descriptors and the monitor they watch are closed, so the
// loop is never left watching a closed descriptor.
UdevChanges::~UdevChanges() {
    watch_.reset();
    mountWatch_.reset();
    if (mountFd_ >= 0) close(mountFd_);
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

bool UdevChanges::open() {
    // Opening again once the monitor exists does nothing and reports success.
    if (monitor_) return true;
    udev_ = udev_new();
    if (!udev_) {
        error_ = std::string("udev_new: ") + std::strerror(errno);
        return false;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, udevn::source);
    if (!monitor_) {
        // errno may still be 0 after this failure, so a set error code gives the message a
        // meaning.
        error_ = std::string("udev monitor: ") + std::strerror(errno ? errno : EPROTONOSUPPORT);
        return false;
    }
    // This call reports failure as a negative errno value, hence strerror(-r); the half-made
    // monitor is released so a later open can try again.
    if (const int r = udev_monitor_enable_receiving(monitor_); r < 0) {
        error_ = std::string("udev monitor: ") + std::strerror(-r);
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    // The lambda captures this; the destructor resets the watch before the object goes.
    watch_ = loop_.watch(udev_monitor_get_fd(monitor_), [this] { receive(); });
    return true;
}

std::optional<std::uint32_t> UdevChanges::add(std::string_view cls, std::string_view type,
                                              std::function<void()> fn) {
    // Nothing registers before open has succeeded. The returned id is the count of registrations
    // including this one, so the first is 1.
    if (!monitor_) return std::nullopt;
    auto f = udevmap::filter(cls, type);
    if (!f) return std::nullopt;
    if (f->mounts) {
        // The mount table is opened and watched once, by the first mount registration, and later
        // ones share it. If the open fails, nothing is registered.
        if (mountFd_ < 0) {
            mountFd_ = ::open(udevn::mountTable, O_RDONLY | O_CLOEXEC);
            if (mountFd_ < 0) return std::nullopt;
            mountWatch_ = loop_.priority(mountFd_, [this] { mounted(); });
        }
        registrations_.push_back({std::move(*f), std::move(fn)});
        return std::uint32_t(registrations_.size());
    }
    // Filtered in the kernel by subsystem: the monitor is woken only for
    // these, and the device types are told apart here.
    const std::string subsystem(f->subsystem);
    // Only the subsystem goes to the kernel filter (devtype nullptr), since one registration may
    // accept several device types; the update applies the filter to the socket. Any failure
    // registers nothing.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, subsystem.c_str(), nullptr) < 0 ||
        udev_monitor_filter_update(monitor_) < 0)
        return std::nullopt;
    registrations_.push_back({std::move(*f), std::move(fn)});
    return std::uint32_t(registrations_.size());
}

void UdevChanges::receive() {
    // After stop the watch is gone, so a wake-up that was already queued does nothing.
    if (!monitor_ || !watch_) return;
    ++wakeups_;
    trace::note("wake");
    bool lost = false;
    int failures = 0;
    // Drains every queued event: the socket stays readable until it is empty.
    for (;;) {
        // errno is cleared before each read, so a null device with errno still 0 is taken as an
        // empty queue rather than a stale error.
        errno = 0;
        udev_device* dev = udev_monitor_receive_device(monitor_);
        if (!dev) {
            const int e = errno;
            if (e == 0 || e == EAGAIN || e == EWOULDBLOCK) break; // drained
            if (e == EINTR) continue;
            if (e == ENOBUFS) { // the kernel dropped events; the socket itself is fine
                lost = true;
                continue;
            }
            // failures counts failed reads in a row: with brokenAfter at 16, fifteen are skipped
            // and the sixteenth stops the monitor. Any event that is read sets it back to 0.
            if (++failures < brokenAfter) continue; // a malformed message, skipped
            stop(std::string("udev monitor: ") + std::strerror(e));
            return;
        }
        failures = 0;
        stuck_ = 0;
        ++events_;
        const char* s = udev_device_get_subsystem(dev);
        const char* t = udev_device_get_devtype(dev);
        const char* a = udev_device_get_action(dev);
        // The strings belong to the device, so they are copied before it is unreferenced; absent
        // values become empty.
        const std::string subsystem = s ? s : "", devtype = t ? t : "", action = a ? a : "";
        udev_device_unref(dev);
        // One event may call several callbacks, one for each matching registration, in
        // registration order.
        for (const Registration& r : registrations_)
            if (udevmap::wants(r.filter, subsystem, devtype, action)) r.fn();
    }
    if (const auto why = broken(lost)) {
        stop(*why);
        return;
    }
    // This runs after the health check, so a socket that was given up calls no callback for the
    // lost events.
    if (lost)
        for (const Registration& r : registrations_)
            r.fn();
}

void UdevChanges::mounted() {
    // Counted with the udev wake-ups, so wakeups() includes mount-table wakes too.
    ++wakeups_;
    trace::note("mount table");
    // Every registration of the mount table, both types: soon() makes them one.
    for (const Registration& r : registrations_)
        if (r.filter.mounts) r.fn();
}

std::optional<std::string> UdevChanges::broken(bool& lost) {
    // Drained, the socket must have gone quiet. One that still polls ready
    // would wake the main thread again at once, and again.
    pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
    // A zero timeout only looks and never waits. No ready event, or a failing poll, counts as
    // quiet and resets the stuck count.
    if (poll(&p, 1, 0) <= 0 || p.revents == 0) {
        stuck_ = 0;
        return std::nullopt;
    }
    if (p.revents & POLLNVAL) return std::string("udev monitor: the socket is closed");
    if (p.revents & POLLHUP) return std::string("udev monitor: the socket was shut down");
    if (p.revents & POLLERR) {
        int e = 0;
        socklen_t len = sizeof e;
        // ENOBUFS here is the same dropped-event report as on a read and keeps the socket; any
        // other pending error gives it up, and an error of 0 falls through to the stuck count.
        getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &e, &len); // reading it clears it
        if (e == ENOBUFS) {
            lost = true;
            return std::nullopt;
        }
        if (e != 0) return std::string("udev monitor: ") + std::strerror(e);
    }
    // Readable again right away: most likely a new event. Only a socket that
    // stays so without ever yielding one is given up.
    if (++stuck_ < brokenAfter) return std::nullopt;
    return std::string("udev monitor: the socket stays readable but yields nothing");
}

// The monitor itself stays open until the destructor, and error() reports the reason afterwards.
void UdevChanges::stop(const std::string& why) {
    // Still readable, it would wake the main thread again at once, for good.
    watch_.reset();
    error_ = why;
    if (failed_) failed_(why);
}
