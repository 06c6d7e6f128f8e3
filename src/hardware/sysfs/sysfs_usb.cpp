// The sysfs registry's USB side: root-hub ports linked to a Type-C port,
// USB devices with their link speed, product name and location identifier.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"
#include "model/utf8.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reg {

using namespace sysfs_detail;

// Root-hub ports linked to a Type-C port: the link named after the USB port
// inside portN, or the USB port's own "connector" link.
void SysfsRegistry::loadHostPorts() {
    if (hostPorts_) return;
    loadTypec();
    loadUsb();
    hostPorts_.emplace();
    auto addPort = [&](const std::string& name, const std::string& path, std::uint32_t n,
                       std::pair<std::uint32_t, std::uint32_t> bp) {
        const int before = int(entries_.size());
        const int id = add(Kind::HostPort, name, path);
        if (id < before) return;
        entries_[id].port = n;
        entries_[id].bus = bp.first;
        entries_[id].rootPort = bp.second;
        hostPorts_->push_back(id);
    };
    // The kernel makes both links at once; the root ports' own links are
    // looked through only for Type-C ports that show none.
    std::unordered_map<std::string, int> portByPath;
    for (int p : *ports_) {
        if (entries_[p].usbSide) {
            for (const std::string* half : {&entries_[p].half2, &entries_[p].half3}) {
                if (half->empty()) continue;
                const std::string name(baseName(*half));
                if (const auto bp = rootPortName(name)) addPort(name, *half, entries_[p].port, *bp);
            }
            continue;
        }
        const std::size_t before = hostPorts_->size();
        for (const auto& name : listing(p)) {
            const auto bp = rootPortName(name);
            if (!bp) continue;
            if (const auto path = subdir(entries_[p].path, name))
                addPort(name, *path, entries_[p].port, *bp);
        }
        if (hostPorts_->size() == before) portByPath.emplace(entries_[p].path, p);
    }
    const auto devices = dir(sysfs::UsbDevices);
    if (!portByPath.empty() && devices) {
        for (const auto& hub : usbListing_) {
            const auto bus = numbered(hub, sysfs::RootHubPrefix);
            if (!bus) continue;
            const auto hubDir = subdir(*devices, hub);
            if (!hubDir) continue;
            const auto iface =
                subdir(*hubDir, std::to_string(*bus) + std::string(sysfs::RootHubInterface));
            if (!iface) continue;
            for (const auto& name : list(*iface)) {
                const auto bp = rootPortName(name);
                if (!bp || bp->first != *bus) continue;
                const auto path = subdir(*iface, name);
                if (!path || byPath_.count(*path)) continue;
                const auto conn = subdir(*path, sysfs::Connector);
                if (!conn) continue;
                if (auto it = portByPath.find(*conn); it != portByPath.end())
                    addPort(name, *path, entries_[it->second].port, *bp);
            }
        }
    }
    std::sort(hostPorts_->begin(), hostPorts_->end(),
              [&](int a, int b) { return sysfs::naturalLess(entries_[a].name, entries_[b].name); });
}

void SysfsRegistry::loadUsb() {
    if (usb_) return;
    usb_.emplace();
    const auto devices = dir(sysfs::UsbDevices);
    if (!devices) return;
    usbListing_ = list(*devices);
    for (const auto& name : usbListing_) {
        const auto u = usbName(name);
        if (!u) continue; // root hubs "usbB", interfaces "B-P:C.I"
        const auto path = subdir(*devices, name);
        if (!path) continue;
        const int before = int(entries_.size());
        const int id = add(Kind::UsbDevice, name, *path);
        if (id < before) continue;
        entries_[id].bus = u->bus;
        entries_[id].rootPort = u->ports.front();
        usb_->push_back(id);
        usbByName_.emplace(name, id);
    }
}

const std::optional<std::string>& SysfsRegistry::speedText(int e) {
    Entry& en = entries_[e];
    if (!en.speed) en.speed = read(en.path, sysfs::Speed);
    return *en.speed;
}

// The kernel lists every interface on the bus beside the devices, so the
// listing read to find the devices names them without a listing of each
// device's folder; a tree whose bus folder names none of a device's
// interfaces is looked at in the device's own folder.
std::vector<std::string> SysfsRegistry::interfaces(int e) {
    loadUsb();
    const std::string prefix = entries_[e].name + ":";
    std::vector<std::string> out;
    const auto from = [&](const std::vector<std::string>& names) {
        for (const auto& name : names)
            if (name.starts_with(prefix)) out.push_back(name);
    };
    from(usbListing_);
    if (out.empty()) from(listing(e));
    return out;
}

std::optional<Value> SysfsRegistry::usbProperty(int e, std::string_view key) {
    const Entry& en = entries_[e];
    if (key == names::LocationID) {
        // Top byte: the (bus, root port) pair; below it one hex digit per hub level.
        const auto u = usbName(en.name);
        std::uint32_t id = topByte(en.bus, en.rootPort) << 24;
        for (std::size_t i = 1; i < u->ports.size() && i <= 6; ++i)
            id |= std::min<std::uint32_t>(u->ports[i], 15) << (24 - 4 * i);
        return Value::integer(id);
    }
    if (key == names::LinkSpeed) {
        const auto& text = speedText(e);
        const auto mbs = text ? sysfs::parseSpeed(*text) : std::nullopt;
        if (!mbs) return std::nullopt;
        return Value::real(*mbs * 1e6);
    }
    if (key == names::ProductName) {
        const auto text = read(en.path, sysfs::Product);
        if (!text) return std::nullopt;
        return Value(text::validUtf8(*text));
    }
    if (key == names::VendorId || key == names::ProductId) {
        const auto text =
            read(en.path, key == names::VendorId ? sysfs::IdVendor : sysfs::IdProduct);
        const auto v = text ? sysfs::parseHex(*text) : std::nullopt;
        if (!v || *v > 0xFFFF) return std::nullopt;
        return Value::integer(*v);
    }
    if (key == names::DeviceClass) {
        const auto text = read(en.path, sysfs::DeviceClass);
        const auto v = text ? sysfs::parseHex(*text) : std::nullopt;
        if (!v || *v > 0xFF) return std::nullopt;
        return Value::integer(*v);
    }
    if (key == names::Bos) {
        auto b = bos(e);
        if (!b) return std::nullopt;
        return Value(std::move(*b));
    }
    if (key == names::Authorized) {
        const auto text = read(en.path, sysfs::Authorized);
        if (text == "0") return Value(false);
        if (text == "1") return Value(true);
        return std::nullopt;
    }
    if (key == names::Descriptors) {
        const auto raw = read(en.path, sysfs::Descriptors, true);
        if (!raw) return std::nullopt;
        return Value(Bytes(raw->begin(), raw->end()));
    }
    if (key == names::StorageDriver) {
        for (const auto& name : interfaces(e)) {
            const auto iface = subdir(en.path, name);
            if (!iface || read(*iface, sysfs::InterfaceClass) != sysfs::MassStorageClass) continue;
            const auto driver = subdir(*iface, sysfs::Driver);
            if (!driver) continue;
            return Value(std::string(baseName(*driver)));
        }
        return std::nullopt;
    }
    if (key == names::BcdUsb) {
        const auto text = read(en.path, sysfs::Version);
        const auto v = text ? sysfs::parseUsbVersion(*text) : std::nullopt;
        if (!v) return std::nullopt;
        return Value::integer(*v);
    }
    return std::nullopt;
}

namespace {

// Reads a whole binary attribute below a root descriptor the reader owns; it
// runs on a worker thread and may outlive the registry.
std::optional<std::string> readAll(int rootFd, const std::string& rel, sysfs::Openat2 openat2) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = sysfs::openBelow(rootFd, rel, flags, openat2);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    // The file's size says 64 KiB whatever it holds: read to the end.
    std::string out;
    char buf[4096];
    while (out.size() < sysfs::BosMax) {
        const ssize_t k = ::read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            close(fd);
            return std::nullopt;
        }
        if (k == 0) break;
        out.append(buf, std::size_t(k));
    }
    close(fd);
    return out;
}

} // namespace

// The stores of every device linked at USB 2 speed or slower, read in one
// batch on the first request: only they can claim more than their link.
std::optional<Bytes> SysfsRegistry::bos(int e) {
    if (!bos_) {
        bos_.emplace();
        loadUsb();
        std::vector<sysfs::SlowReads::Request> requests;
        std::unordered_map<std::string, int> byKey;
        for (int d : *usb_) {
            const auto& text = speedText(d);
            const auto mbs = text ? sysfs::parseSpeed(*text) : std::nullopt;
            if (!mbs || *mbs > 480) continue;
            const auto file = resolve(join(entries_[d].path, sysfs::BosDescriptors));
            if (!file || file->type != Node::File) continue;
            const std::string key = abs(file->path);
            byKey.emplace(key, d);
            // The device's number on its bus is new for every connection,
            // and the file's identity is new for every device the kernel adds.
            const auto devnum = read(entries_[d].path, "devnum");
            struct stat st {};
            const bool known =
                rootFd_ >= 0 && fstatat(rootFd_, file->path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            requests.push_back({key, devnum.value_or("?") + "|" +
                                         (known ? std::to_string(st.st_ino) + ":" +
                                                      std::to_string(st.st_mtim.tv_sec) + "." +
                                                      std::to_string(st.st_mtim.tv_nsec)
                                                : std::string("?"))});
        }
        if (requests.empty() || rootFd_ < 0) return std::nullopt;
        const int fd = fcntl(rootFd_, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return std::nullopt;
        const auto owned = std::shared_ptr<int>(new int(fd), [](int* p) {
            close(*p);
            delete p;
        });
        const std::size_t skip = root_.size() + 1;
        const auto results =
            reads_->read(requests, [owned, skip, openat2 = openat2_](const std::string& key) {
                return readAll(*owned, key.substr(skip), openat2);
            });
        for (const auto& [key, content] : results) {
            if (!content) continue;
            bos_->emplace(byKey.at(key), Bytes(content->begin(), content->end()));
            // A capture keeps what the worker read, as it keeps every other read.
            if (trace_) trace_->files.insert_or_assign(key.substr(skip), *content);
        }
    }
    const auto it = bos_->find(e);
    if (it == bos_->end()) return std::nullopt;
    return it->second;
}

// Linked root ports take 1, 2, ... in (bus, port) order, every other root port
// with a device the numbers after them, so a device on an unlinked port never
// shares a top byte with a linked one. Past 255 the top byte is 0, which no
// linked port has.
std::uint32_t SysfsRegistry::topByte(std::uint32_t bus, std::uint32_t rootPort) {
    if (!topBytesBuilt_) {
        topBytesBuilt_ = true;
        loadHostPorts();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> linked, other;
        for (int h : *hostPorts_)
            linked.emplace_back(entries_[h].bus, entries_[h].rootPort);
        std::sort(linked.begin(), linked.end());
        linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
        for (int d : *usb_) {
            const std::pair bp{entries_[d].bus, entries_[d].rootPort};
            if (!std::binary_search(linked.begin(), linked.end(), bp)) other.push_back(bp);
        }
        std::sort(other.begin(), other.end());
        other.erase(std::unique(other.begin(), other.end()), other.end());
        topBytes_ = std::move(linked);
        topBytes_.insert(topBytes_.end(), other.begin(), other.end());
    }
    const auto it = std::find(topBytes_.begin(), topBytes_.end(), std::pair{bus, rootPort});
    const auto index = std::size_t(it - topBytes_.begin()) + 1;
    return it == topBytes_.end() || index > 255 ? 0 : std::uint32_t(index);
}

} // namespace reg
