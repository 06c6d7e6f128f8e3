#pragma once
// Hardware change notifications from a libudev monitor, read on the main
// thread whenever the loop finds the monitor's socket readable.
//
// Implements: ChangeSource (changes/changes.h). Registry classes map to udev
// events: "IOUSBHostDevice" = usb/usb_device, "IOPortTransportComponentCCUSBPDSOPp"
// = typec/typec_cable, "IOPortTransportState" = typec partners, alternate
// modes and ports, "IOUSBHostInterface" = usb/usb_interface, "IOMedia" =
// block, "IOPMPowerSource" = power_supply, "IODisplayConnect" = drm,
// "IOThunderboltSwitch" = thunderbolt, "IOUSBPDPowerObject" =
// usb_power_delivery (any device type of the last five);
// "IOServiceFirstMatch" = add or change, "IOServiceTerminate" = remove.
// "IOMountTable" is the mount table: /proc/self/mountinfo, watched for the
// change poll(2) reports, stands for both types (a mount or an unmount sends
// no uevent).
//
// Once drained, the socket must go quiet. One that hangs up, holds an error,
// fails every read or stays ready without yielding events would wake the main
// thread again and again: it is given up, never watched again, with one call
// of the `failed` callback. Events the kernel dropped because the socket's
// buffer ran full (a storm of changes) count as one notification of every
// registration, since any of them may have been among the lost.

#include "changes/changes.h"
#include "loop/loop.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct udev;
struct udev_monitor;

namespace udevmap {
// Which udev events a registration stands for.
struct Filter {
    std::string_view subsystem;
    std::vector<std::string_view> devtypes; // any of these; empty: any at all
    bool removal = false;                   // remove, else add or change
    bool mounts = false;                    // the mount table, not a udev event
};
// The filter of a registry class and notification type; none for unknown ones.
std::optional<Filter> filter(std::string_view cls, std::string_view type);
bool wants(const Filter& f, std::string_view subsystem, std::string_view devtype,
           std::string_view action);
// Whether udev events speak of the machine below `root`: the live system's
// "/", or the umockdev testbed the process runs in (`testbed`, the value of
// $UMOCKDEV_DIR, may be null), whose events replace the kernel's. For any
// other root the events would be about a different machine.
bool describes(std::string_view root, const char* testbed);
} // namespace udevmap

// The change source for the machine below `root`: the udev monitor (its
// socket watched on `loop`) where its events describe that machine (see
// udevmap::describes), else none, and the 1 s refresh sees every change of a
// captured tree.
std::unique_ptr<ChangeSource> changesFor(const std::string& root, Loop& loop);

class UdevChanges : public ChangeSource {
public:
    explicit UdevChanges(Loop& loop);
    ~UdevChanges() override;
    bool open() override;
    std::string error() const override { return error_; }
    std::optional<std::uint32_t> add(std::string_view cls, std::string_view type,
                                     std::function<void()> fn) override;
    void failed(std::function<void(const std::string&)> fn) override { failed_ = std::move(fn); }

    // How often the monitor's socket woke the main thread, and how many
    // events it brought: a socket that keeps waking without events would be
    // a busy loop.
    std::uint64_t wakeups() const { return wakeups_; }
    std::uint64_t events() const { return events_; }

    // Failed reads, or wake-ups without events, in a row after which the
    // socket counts as broken: one malformed message is skipped, one event
    // arriving just after the drain wakes the loop once more.
    static constexpr int brokenAfter = 16;

private:
    void receive();
    void mounted();
    void stop(const std::string& why);
    // Why the drained socket is of no further use, if it is not; sets `lost`
    // when the kernel reports dropped events instead.
    std::optional<std::string> broken(bool& lost);
    struct Registration {
        udevmap::Filter filter;
        std::function<void()> fn;
    };
    Loop& loop_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<FdWatch> watch_;
    int mountFd_ = -1;
    std::unique_ptr<FdWatch> mountWatch_;
    std::vector<Registration> registrations_;
    std::function<void(const std::string&)> failed_;
    std::string error_;
    std::uint64_t wakeups_ = 0;
    std::uint64_t events_ = 0;
    int stuck_ = 0; // wake-ups in a row that left the socket ready but yielded nothing
};
