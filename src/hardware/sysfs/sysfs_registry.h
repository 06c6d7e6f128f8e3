#pragma once
// The hardware registry over a sysfs tree below a root directory ("/" on a
// live machine, tests/data/<machine> for a captured one), and the mount table
// from proc/self/mountinfo below the same root.
//
// Implements: reg::Registry (hardware/registry.h). Created by: Hardware::scan()
// (hardware/sysfs/machine.h), one instance per scan: everything read is kept until
// the instance goes, so one scan sees one consistent picture and reads each
// directory once.
//
// Entries: "IOPort" per sys/class/typec/portN, "IOPortTransportComponentCCUSBPDSOPp"
// per portN-cable with identity/, "AppleUSBHostPort" per root-hub port linked
// to a Type-C port, "IOUSBHostDevice" per USB device (not root hubs, not
// interfaces), "IOMedia" per block device, "IOPortPowerSupply" per Type-C
// power supply (UCSI, TCPM, ChromeOS EC) of a port, "IODisplayConnect" per
// connected DRM connector linked from a port, "IOThunderboltSwitch" per
// USB4 router right behind a port's USB4 port, "AppleSmartBattery" per battery
// BAT<n> of type Battery. Iterations run in natural name
// order. An entry's children are the nearest entries below its directory,
// then (block devices) its holders; a walk that starts at an entry handle
// from matching() is offered each entry at most once, so looping holders end.
// Mount records name the device by the kernel name its major:minor has in
// sys/dev/block ("/dev/dm-0"), else by the mount source.
//
// Symlinks resolve inside the tree (an absolute target is taken below the
// root); nothing outside the root is ever opened. Unreadable, missing,
// looping or malformed files make properties absent, never an error.

#include "hardware/registry.h"
#include "hardware/sysfs/below.h"
#include "hardware/sysfs/slow_reads.h"
#include "hardware/sysfs/trace.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace reg {

class SysfsRegistry : public Registry {
public:
    // `reads` runs the reads that can wait in the kernel; the program's
    // shared instance when not given. `openat2` is the system call that
    // confines opens to the root, or a stand-in that says it is missing.
    explicit SysfsRegistry(std::string root, sysfs::SlowReads* reads = nullptr,
                           sysfs::Openat2 openat2 = sysfs::systemOpenat2);
    ~SysfsRegistry() override;
    SysfsRegistry(const SysfsRegistry&) = delete;
    SysfsRegistry& operator=(const SysfsRegistry&) = delete;

    std::size_t liveHandles() const { return handles_.size(); }

    // Records every directory, link and file this instance reads into
    // `trace` from now on (nothing is read twice for it); nullptr stops.
    void trace(Trace* trace) { trace_ = trace; }

    // The error (EMFILE, ENFILE, ENOMEM) with which a file or folder could
    // not be opened for want of descriptors or memory, 0 while none: the
    // scan then saw less than the machine has.
    int starved() const { return starved_; }

    std::optional<Handle> matching(std::string_view cls) override;
    Handle next(const Handle& iterator) override;
    std::optional<Value> property(const Handle& entry, std::string_view key) override;
    std::optional<Value> search(const Handle& entry, std::string_view key) override;
    std::optional<Handle> children(const Handle& entry) override;
    bool conformsTo(const Handle& entry, std::string_view cls) override;
    std::vector<MountRecord> mounts() override;

protected:
    void release(std::uint32_t id) override { handles_.erase(id); }

private:
    enum class Kind { Port, Cable, HostPort, UsbDevice, Media, Supply, Display, Router, Battery };

    struct Entry {
        Kind kind;
        std::string name;                    // its own name: "port0", "usb3-port1", "3-1.2", "sdb1"
        std::string path;                    // canonical directory, relative to the root
        std::uint32_t port = 0;              // Type-C kernel port N (Port, Cable, HostPort)
        std::uint32_t bus = 0, rootPort = 0; // HostPort, UsbDevice
        int parent = -1;                     // nearest entry above, once the tree is built
        std::vector<int> kids;               // tree children, natural order
        std::optional<std::vector<std::string>> listing;
        std::optional<std::optional<std::string>> partner; // Port: the partner's directory
        std::optional<std::optional<std::string>> speed;   // UsbDevice: its "speed" file
        // A port built from the USB side: its root ports' directories (USB 2
        // and USB 3 half, either may be empty), and whether a USB4 port
        // proves the connector USB-C.
        bool usbSide = false, usbC = false;
        std::string half2, half3;
    };

    // A path component looked up once per instance.
    struct Node {
        enum Type : std::uint8_t { Missing, Dir, File, Link, Other } type = Missing;
        std::string target;
    };
    struct Resolved {
        std::string path;
        Node::Type type;
    };
    using Seen = std::unordered_set<int>;
    struct Slot {
        bool iterator = false;
        int entry = -1;
        std::vector<int> items;
        std::size_t pos = 0;
        std::shared_ptr<Seen> seen; // entries a walk has already been offered
    };

    // Filesystem access below the root.
    std::string abs(std::string_view rel) const;
    std::pair<int, std::string> at(std::string_view rel) const;
    int openBelow(std::string_view rel, int flags) const;
    const Node& node(const std::string& rel);
    std::optional<Resolved> resolve(std::string_view rel);
    std::optional<std::string> dir(std::string_view rel);
    std::optional<std::string> subdir(const std::string& dirPath, std::string_view name);
    // `raw` keeps a trailing newline (binary attributes such as an EDID).
    std::optional<std::string> read(const std::string& dirPath, std::string_view name,
                                    bool raw = false);
    std::vector<std::string> list(const std::string& dirPath);
    const std::vector<std::string>& listing(int entry);
    // A USB device's "speed" file, read once per instance.
    const std::optional<std::string>& speedText(int entry);
    // A USB device's interfaces ("<name>:<config>.<interface>"), from the
    // bus's own listing where it names any.
    std::vector<std::string> interfaces(int entry);

    // The entries, loaded by class on first use.
    int add(Kind kind, std::string name, std::string path);
    void loadTypec();
    void loadUsbSide();
    std::optional<std::string> physicalPlace(const std::string& path);
    std::optional<std::string> placeOf(int e);
    std::set<std::string> usb4Places();
    void loadHostPorts();
    void loadUsb();
    void loadMedia();
    void loadTree();
    void loadSupplies();
    void loadDisplays();
    void loadRouters();
    void loadBatteries();
    std::vector<int> holders(int entry);
    const std::vector<int>* ofClass(std::string_view cls);

    // Properties.
    std::optional<Value> portProperty(int e, std::string_view key);
    std::optional<Value> cableProperty(int e, std::string_view key);
    std::optional<Value> usbProperty(int e, std::string_view key);
    std::optional<Value> portPowerProperty(int e, std::string_view key);
    std::optional<Value> supplyProperty(int e, std::string_view key);
    std::optional<Value> displayProperty(int e, std::string_view key);
    std::optional<Value> routerProperty(int e, std::string_view key);
    std::optional<Value> batteryProperty(int e, std::string_view key);
    std::optional<std::string> parentDevice(const std::string& path);
    std::optional<std::string> partner(int e);
    std::vector<std::string> transports(int e);
    std::optional<double> busSpeed(std::uint32_t bus);
    std::optional<bool> superSpeedSide(int e);
    bool displayPortOnly(int e);
    std::vector<std::string> portModes(int e);
    std::vector<std::string> displayPortModes(int e);
    std::optional<Value> capabilities(const std::string& object, std::string_view which);
    std::optional<Bytes> bos(int e);
    std::optional<std::string> position(int e);
    std::optional<std::string> position(const std::string& path);
    std::uint32_t topByte(std::uint32_t bus, std::uint32_t rootPort);

    Handle make(Slot s);
    int entryOf(const Handle& h) const;

    std::string root_;
    int rootFd_ = -1;
    int starved_ = 0;
    // Keeps errno in starved_ when it says descriptors or memory ran out.
    void noteOpenFailure() {
        if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) starved_ = errno;
    }
    mutable sysfs::Openat2 openat2_; // nullptr once the kernel proved it missing
    Trace* trace_ = nullptr;
    std::unordered_map<std::string, Node> nodes_;
    std::unordered_map<std::string, unsigned char> typeHints_; // d_type from listings
    std::unordered_map<std::uint32_t, std::optional<double>> hubSpeeds_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, int> byPath_;

    std::optional<std::vector<int>> ports_, cables_, hostPorts_, usb_, media_, supplies_, displays_,
        routers_, batteries_;
    std::vector<std::string> typecNames_, usbListing_;
    std::unordered_map<std::string, int> usbByName_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> topBytes_; // (bus, root port), index + 1
    bool topBytesBuilt_ = false;
    bool treeBuilt_ = false;
    bool usbSide_ = false; // the ports come from the USB side
    sysfs::SlowReads* reads_;
    std::optional<std::unordered_map<int, Bytes>> bos_; // USB device entry -> its store

    std::unordered_map<std::uint32_t, Slot> handles_;
    std::uint32_t nextId_ = 1;
};

} // namespace reg
