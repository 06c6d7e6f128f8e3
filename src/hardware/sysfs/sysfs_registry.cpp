#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/parse.h"
#include "hardware/sysfs/sysfs_names.h"

#include <libmount/libmount.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace reg {

namespace {

constexpr std::size_t attributeMax = 4096; // one sysfs page
constexpr int maxLinks = 40;               // as the kernel's own symlink limit

std::string join(std::string_view dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out += dir;
    if (!dir.empty()) out += '/';
    out += name;
    return out;
}

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "<prefix><digits><suffix>" -> the number; nothing for any other shape.
std::optional<std::uint32_t> numbered(std::string_view name, std::string_view prefix,
                                      std::string_view suffix = {}) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        name.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    return sysfs::parseDecimal(
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// "usb<B>-port<P>" -> (B, P).
std::optional<std::pair<std::uint32_t, std::uint32_t>> rootPortName(std::string_view name) {
    if (!name.starts_with(sysfs::RootHubPrefix)) return std::nullopt;
    const auto dash = name.find(sysfs::RootPortInfix);
    if (dash == std::string_view::npos) return std::nullopt;
    const auto b = sysfs::parseDecimal(
        name.substr(sysfs::RootHubPrefix.size(), dash - sysfs::RootHubPrefix.size()));
    const auto p = sysfs::parseDecimal(name.substr(dash + sysfs::RootPortInfix.size()));
    if (!b || !p) return std::nullopt;
    return std::pair{*b, *p};
}

// A USB device name "<B>-<P>[.<P>...]" -> bus and the port path.
struct UsbName {
    std::uint32_t bus = 0;
    std::vector<std::uint32_t> ports;
};
std::optional<UsbName> usbName(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    UsbName u;
    const auto bus = sysfs::parseDecimal(name.substr(0, dash));
    if (!bus) return std::nullopt;
    u.bus = *bus;
    std::string_view rest = name.substr(dash + 1);
    while (true) {
        const auto dot = rest.find('.');
        const auto p = sysfs::parseDecimal(rest.substr(0, dot));
        if (!p) return std::nullopt;
        u.ports.push_back(*p);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return u;
}

Bytes littleEndian(std::uint32_t v) {
    return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                 std::uint8_t(v >> 24)};
}

// A bad mountinfo line is skipped; the rest of the table still counts.
int skipBadLine(libmnt_table*, const char*, int) {
    return 1;
}

} // namespace

SysfsRegistry::SysfsRegistry(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    if (root_ == "/") root_.clear(); // "" stands for "/": paths are root_ + "/" + rel
    if (!root_.empty() && root_.front() != '/') {
        // A relative root is taken from the working directory once, so later
        // paths never depend on it.
        if (char* cwd = getcwd(nullptr, 0)) {
            root_ = join(cwd, root_);
            std::free(cwd);
        }
    }
    rootFd_ = open(root_.empty() ? "/" : root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

SysfsRegistry::~SysfsRegistry() {
    if (rootFd_ >= 0) close(rootFd_);
}

// ---- Filesystem access -------------------------------------------------------

std::string SysfsRegistry::abs(std::string_view rel) const {
    std::string out = root_;
    out += '/';
    out += rel;
    return out;
}

// A descriptor and a name for a path below the root: paths are walked from
// the root's descriptor, never again through the root's own path.
std::pair<int, std::string> SysfsRegistry::at(std::string_view rel) const {
    if (rootFd_ >= 0 && !rel.empty()) return {rootFd_, std::string(rel)};
    return {AT_FDCWD, abs(rel)};
}

// Opens a path the resolver has made canonical. Where the kernel offers it,
// the open itself is confined to the root too, so a tree that changes
// between resolving and opening still cannot lead outside.
int SysfsRegistry::openBelow(std::string_view rel, int flags) const {
    static std::atomic<bool> noOpenat2{false};
    if (rootFd_ >= 0 && !rel.empty() && !noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = std::uint64_t(flags);
        how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
        const std::string path(rel);
        const int fd = int(syscall(SYS_openat2, rootFd_, path.c_str(), &how, sizeof how));
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
        // Old kernels say ENOSYS; some seccomp filters say EPERM for any
        // syscall they do not know, which a plain open that works gives away.
        const bool unknown = errno == ENOSYS;
        const auto [dfd, name] = at(rel);
        const int plain = openat(dfd, name.c_str(), flags);
        if (unknown || plain >= 0) noOpenat2.store(true, std::memory_order_relaxed);
        return plain;
    }
    const auto [fd, name] = at(rel);
    return openat(fd, name.c_str(), flags);
}

const SysfsRegistry::Node& SysfsRegistry::node(const std::string& rel) {
    if (auto it = nodes_.find(rel); it != nodes_.end()) return it->second;
    Node n;
    const auto [fd, name] = at(rel);
    auto readLink = [&, fd = fd, &name = name] {
        char buf[4096];
        const ssize_t len = readlinkat(fd, name.c_str(), buf, sizeof buf);
        if (len <= 0 || std::size_t(len) >= sizeof buf) return false;
        n.type = Node::Link;
        n.target.assign(buf, std::size_t(len));
        return true;
    };
    // What a listing said about the entry saves the stat.
    const auto hint = typeHints_.find(rel);
    const unsigned char type =
        hint == typeHints_.end() ? static_cast<unsigned char>(DT_UNKNOWN) : hint->second;
    if (type == DT_DIR) {
        n.type = Node::Dir;
    } else if (type == DT_LNK && readLink()) {
    } else {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                readLink();
            else if (S_ISDIR(st.st_mode))
                n.type = Node::Dir;
            else if (S_ISREG(st.st_mode))
                n.type = Node::File;
            else
                n.type = Node::Other;
        }
    }
    return nodes_.emplace(rel, std::move(n)).first->second;
}

// Resolves every component below the root, symlinks included: ".." stops at
// the root and an absolute target starts again at the root, so the result
// never leaves it. Missing components and symlink loops give nothing.
std::optional<SysfsRegistry::Resolved> SysfsRegistry::resolve(std::string_view rel) {
    std::vector<std::string> todo; // components still to walk, last one first
    auto push = [&](std::string_view path) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= path.size()) {
            auto end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            if (end > start) parts.emplace_back(path.substr(start, end - start));
            start = end + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push(rel);
    std::string cur;
    Node::Type type = Node::Dir;
    int links = 0;
    while (!todo.empty()) {
        std::string c = std::move(todo.back());
        todo.pop_back();
        if (c == ".") continue;
        if (c == "..") {
            const auto slash = cur.rfind('/');
            cur.resize(slash == std::string::npos ? 0 : slash);
            type = Node::Dir;
            continue;
        }
        if (type != Node::Dir) return std::nullopt; // a file where a directory should be
        std::string next = join(cur, c);
        const Node& n = node(next);
        switch (n.type) {
        case Node::Missing:
            return std::nullopt;
        case Node::Link:
            if (++links > maxLinks) return std::nullopt;
            if (n.target.front() == '/') cur.clear();
            push(n.target);
            break;
        default:
            cur = std::move(next);
            type = n.type;
        }
    }
    return Resolved{std::move(cur), type};
}

std::optional<std::string> SysfsRegistry::dir(std::string_view rel) {
    auto r = resolve(rel);
    if (!r || r->type != Node::Dir) return std::nullopt;
    return std::move(r->path);
}

std::optional<std::string> SysfsRegistry::subdir(const std::string& dirPath,
                                                 std::string_view name) {
    return dir(join(dirPath, name));
}

// One attribute of a canonical directory: at most one page, the trailing
// newline dropped. A symlinked attribute resolves inside the tree; the final
// open never follows a link, and never blocks (FIFOs, devices).
std::optional<std::string> SysfsRegistry::read(const std::string& dirPath, std::string_view name) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const std::string rel = join(dirPath, name);
    int fd = openBelow(rel, flags);
    if (fd < 0 && errno == ELOOP) {
        const auto r = resolve(rel);
        if (!r || r->type != Node::File) return std::nullopt;
        fd = openBelow(r->path, flags);
    }
    if (fd < 0) return std::nullopt;
    char buf[attributeMax];
    std::size_t n = 0;
    while (n < sizeof buf) {
        const ssize_t k = ::read(fd, buf + n, sizeof buf - n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            close(fd);
            return std::nullopt;
        }
        n += std::size_t(k);
        // A short read of a regular file is its end (sysfs hands out the whole
        // attribute at once), which saves the read that would return 0.
        if (k == 0 || n < sizeof buf) break;
    }
    // Attributes are regular files; an empty read from a FIFO in their place
    // is no value. Only an empty result needs the check.
    struct stat st;
    const bool regular = n > 0 || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
    close(fd);
    if (!regular) return std::nullopt;
    std::string s(buf, n);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::vector<std::string> SysfsRegistry::list(const std::string& dirPath) {
    std::vector<std::string> out;
    // A canonical directory, or one whose last component is not a link.
    const int fd = openBelow(dirPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return out;
    alignas(8) char buf[32768];
    while (true) {
        const long k = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (k <= 0) break;
        for (long off = 0; off < k;) {
            const auto* d = reinterpret_cast<const dirent64*>(buf + off);
            off += d->d_reclen;
            const std::string_view n = d->d_name;
            if (n == "." || n == "..") continue;
            out.emplace_back(n);
            if (d->d_type != DT_UNKNOWN) typeHints_.emplace(join(dirPath, n), d->d_type);
        }
        // The kernel fills the buffer until the directory ends: room left
        // for another record means there is none, and the empty call is saved.
        if (std::size_t(k) + 512 < sizeof buf) break;
    }
    close(fd);
    std::sort(out.begin(), out.end(), sysfs::naturalLess);
    return out;
}

const std::vector<std::string>& SysfsRegistry::listing(int e) {
    if (!entries_[e].listing) entries_[e].listing = list(entries_[e].path);
    return *entries_[e].listing;
}

// ---- Entries -------------------------------------------------------------------

int SysfsRegistry::add(Kind kind, std::string name, std::string path) {
    if (auto it = byPath_.find(path); it != byPath_.end()) return it->second;
    const int id = int(entries_.size());
    byPath_.emplace(path, id);
    Entry e;
    e.kind = kind;
    e.name = std::move(name);
    e.path = std::move(path);
    entries_.push_back(std::move(e));
    return id;
}

void SysfsRegistry::loadTypec() {
    if (ports_) return;
    ports_.emplace();
    cables_.emplace();
    const auto cls = dir(sysfs::TypecClass);
    if (!cls) return;
    typecNames_ = list(*cls);
    for (const auto& name : typecNames_) {
        const auto port = numbered(name, sysfs::PortPrefix);
        const auto cable = numbered(name, sysfs::PortPrefix, sysfs::CableSuffix);
        if (!port && !cable) continue;
        const auto path = subdir(*cls, name);
        if (!path) continue;
        // A cable is a registry entry only once its identity directory exists.
        if (cable && !subdir(*path, sysfs::Identity)) continue;
        const int before = int(entries_.size());
        const int id = add(port ? Kind::Port : Kind::Cable, name, *path);
        if (id < before) continue; // the same directory under another name
        entries_[id].port = port ? *port : *cable;
        (port ? *ports_ : *cables_).push_back(id);
    }
}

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

void SysfsRegistry::loadMedia() {
    if (media_) return;
    media_.emplace();
    const auto blocks = dir(sysfs::BlockClass);
    if (!blocks) return;
    for (const auto& name : list(*blocks)) {
        const auto path = subdir(*blocks, name);
        if (!path) continue;
        const int before = int(entries_.size());
        const int id = add(Kind::Media, name, *path);
        if (id >= before) media_->push_back(id);
    }
}

// Each entry's parent is the nearest entry above its directory; the
// directories between (interfaces, SCSI host and target) do not count.
void SysfsRegistry::loadTree() {
    if (treeBuilt_) return;
    loadTypec();
    loadHostPorts();
    loadUsb();
    loadMedia();
    treeBuilt_ = true;
    for (int i = 0; i < int(entries_.size()); ++i) {
        std::string_view p = entries_[i].path;
        while (true) {
            const auto slash = p.rfind('/');
            if (slash == std::string_view::npos) break;
            p = p.substr(0, slash);
            if (auto it = byPath_.find(std::string(p)); it != byPath_.end()) {
                entries_[i].parent = it->second;
                entries_[it->second].kids.push_back(i);
                break;
            }
        }
    }
    for (auto& e : entries_)
        std::sort(e.kids.begin(), e.kids.end(), [&](int a, int b) {
            return sysfs::naturalLess(entries_[a].name, entries_[b].name);
        });
}

// The block devices that hold this one (device-mapper volumes over it).
std::vector<int> SysfsRegistry::holders(int e) {
    std::vector<int> out;
    if (entries_[e].kind != Kind::Media) return out;
    const std::string h = join(entries_[e].path, sysfs::Holders);
    for (const auto& name : list(h)) {
        const auto path = subdir(h, name);
        if (!path) continue;
        const auto it = byPath_.find(*path);
        if (it == byPath_.end() || entries_[it->second].kind != Kind::Media) continue;
        if (std::find(out.begin(), out.end(), it->second) == out.end()) out.push_back(it->second);
    }
    return out;
}

const std::vector<int>* SysfsRegistry::ofClass(std::string_view cls) {
    if (cls == names::Port) return loadTypec(), &*ports_;
    if (cls == names::CablePlug) return loadTypec(), &*cables_;
    if (cls == names::HostPort) return loadHostPorts(), &*hostPorts_;
    if (cls == names::UsbDevice) return loadUsb(), &*usb_;
    if (cls == names::Media) return loadMedia(), &*media_;
    return nullptr;
}

// ---- Handles -----------------------------------------------------------------

Handle SysfsRegistry::make(Slot s) {
    const std::uint32_t id = nextId_++;
    handles_.emplace(id, std::move(s));
    return Handle(this, id);
}

int SysfsRegistry::entryOf(const Handle& h) const {
    const auto it = handles_.find(h.id());
    if (it == handles_.end() || it->second.iterator) return -1;
    return it->second.entry;
}

std::optional<Handle> SysfsRegistry::matching(std::string_view cls) {
    Slot s;
    s.iterator = true;
    // A class this registry does not have matches no entries.
    if (const auto* items = ofClass(cls)) s.items = *items;
    return make(std::move(s));
}

Handle SysfsRegistry::next(const Handle& iterator) {
    const auto it = handles_.find(iterator.id());
    if (it == handles_.end() || !it->second.iterator) return {};
    Slot& s = it->second;
    if (s.pos >= s.items.size()) return {};
    Slot e;
    e.entry = s.items[s.pos++];
    e.seen = s.seen;
    return make(std::move(e));
}

// Children are the tree children in natural order, then the holders. A walk
// that starts at one entry is offered every entry below it at most once, even
// when holders links loop.
std::optional<Handle> SysfsRegistry::children(const Handle& entry) {
    const auto it = handles_.find(entry.id());
    if (it == handles_.end() || it->second.iterator) return std::nullopt;
    const int e = it->second.entry;
    std::shared_ptr<Seen> seen = it->second.seen;
    if (!seen) seen = std::make_shared<Seen>(Seen{e});
    loadTree();
    std::vector<int> items;
    for (int k : entries_[e].kids)
        if (seen->insert(k).second) items.push_back(k);
    auto hold = holders(e);
    std::sort(hold.begin(), hold.end(),
              [&](int a, int b) { return sysfs::naturalLess(entries_[a].name, entries_[b].name); });
    for (int k : hold)
        if (seen->insert(k).second) items.push_back(k);
    Slot s;
    s.iterator = true;
    s.items = std::move(items);
    s.seen = std::move(seen);
    return make(std::move(s));
}

bool SysfsRegistry::conformsTo(const Handle& entry, std::string_view cls) {
    const int e = entryOf(entry);
    if (e < 0) return false;
    switch (entries_[e].kind) {
    case Kind::Port:
        return cls == names::Port;
    case Kind::Cable:
        return cls == names::CablePlug;
    case Kind::HostPort:
        return cls == names::HostPort;
    case Kind::UsbDevice:
        return cls == names::UsbDevice;
    case Kind::Media:
        return cls == names::Media;
    }
    return false;
}

// ---- Properties --------------------------------------------------------------

std::optional<Value> SysfsRegistry::property(const Handle& entry, std::string_view key) {
    const int e = entryOf(entry);
    if (e < 0) return std::nullopt;
    const Entry& en = entries_[e];
    switch (en.kind) {
    case Kind::Port:
        return portProperty(e, key);
    case Kind::Cable:
        return cableProperty(e, key);
    case Kind::UsbDevice:
        return usbProperty(e, key);
    case Kind::HostPort:
        if (key == names::LocationID)
            return Value::integer(std::int64_t(topByte(en.bus, en.rootPort)) << 24);
        if (key == names::UsbCPortNumber && en.port < 255)
            return Value(Bytes{std::uint8_t(en.port + 1)});
        return std::nullopt;
    case Kind::Media:
        if (key == names::BsdName) return Value(sysfs::validUtf8(en.name));
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Value> SysfsRegistry::search(const Handle& entry, std::string_view key) {
    const int e = entryOf(entry);
    if (e < 0) return std::nullopt;
    if (auto v = property(entry, key)) return v;
    loadTree();
    for (int p = entries_[e].parent; p >= 0; p = entries_[p].parent) {
        Slot s;
        s.entry = p;
        const Handle h = make(std::move(s));
        if (auto v = property(h, key)) return v;
    }
    return std::nullopt;
}

std::optional<Value> SysfsRegistry::portProperty(int e, std::string_view key) {
    const std::uint32_t n = entries_[e].port;
    if (key == names::Description)
        return Value(std::string(names::PortPrefix) + std::to_string(n + 1));
    if (key == names::PortNumber) return Value::integer(std::int64_t(n) + 1);
    if (key == names::ConnectionActive) return Value(partner(e).has_value());
    if (key == names::ConnectionUUID) {
        const auto p = partner(e);
        if (!p) return Value(std::string());
        // The partner directory is made anew for every connection: its inode
        // and change time tell one registration from the next.
        struct stat st;
        const auto [fd, name] = at(*p);
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Value(std::string());
        char buf[80];
        std::snprintf(
            buf, sizeof buf, "%llx-%lld.%09ld", static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
        return Value(std::string(buf));
    }
    if (key == names::TransportsActive) return Value(transports(e));
    if (key == names::PortLocation) {
        const auto pos = position(e);
        if (!pos) return std::nullopt;
        return Value(Bytes(pos->begin(), pos->end()));
    }
    return std::nullopt;
}

std::optional<std::string> SysfsRegistry::partner(int e) {
    if (!entries_[e].partner) {
        const std::string name = entries_[e].name + std::string(sysfs::PartnerSuffix);
        std::optional<std::string> path;
        if (std::binary_search(typecNames_.begin(), typecNames_.end(), name, sysfs::naturalLess))
            path = subdir(std::string(sysfs::TypecClass), name);
        if (!path) {
            const auto& l = listing(e);
            if (std::binary_search(l.begin(), l.end(), name, sysfs::naturalLess))
                path = subdir(entries_[e].path, name);
        }
        entries_[e].partner = std::move(path);
    }
    return *entries_[e].partner;
}

std::vector<std::string> SysfsRegistry::transports(int e) {
    loadHostPorts();
    bool usb2 = false, usb3 = false, cio = false, dp = false;
    for (int h : *hostPorts_) {
        const Entry& hp = entries_[h];
        if (hp.port != entries_[e].port) continue;
        const std::string device = std::to_string(hp.bus) + "-" + std::to_string(hp.rootPort);
        if (!usbByName_.count(device)) continue;
        auto [slot, fresh] = hubSpeeds_.try_emplace(hp.bus);
        if (fresh) {
            const auto hub = dir(join(sysfs::UsbDevices,
                                      std::string(sysfs::RootHubPrefix) + std::to_string(hp.bus)));
            const auto text = hub ? read(*hub, sysfs::Speed) : std::nullopt;
            slot->second = text ? sysfs::parseSpeed(*text) : std::nullopt;
        }
        const auto speed = slot->second;
        if (!speed) continue;
        (*speed < sysfs::SuperSpeedMbps ? usb2 : usb3) = true;
    }
    const std::string path = entries_[e].path;
    for (const auto& name : listing(e)) {
        if (!numbered(name, sysfs::Usb4PortPrefix)) continue;
        const auto port = subdir(path, name);
        if (!port) continue;
        const auto link = read(*port, sysfs::Usb4Link);
        if (link && (*link == sysfs::Usb4LinkUsb4 || *link == sysfs::Usb4LinkTbt)) cio = true;
    }
    if (const auto p = partner(e)) {
        const std::string prefix = entries_[e].name + std::string(sysfs::PartnerSuffix) + ".";
        for (const auto& name : list(*p)) {
            if (!name.starts_with(prefix)) continue;
            const auto mode = subdir(*p, name);
            if (!mode) continue;
            const auto svid = read(*mode, sysfs::Svid);
            if (!svid || svid->size() != 4 ||
                sysfs::parseHex(*svid) != sysfs::parseHex(sysfs::DisplayPortSvid))
                continue;
            if (read(*mode, sysfs::Active) == sysfs::Yes) dp = true;
        }
    }
    std::vector<std::string> out;
    if (usb2) out.emplace_back(sysfs::TransportUsb2);
    if (usb3) out.emplace_back(sysfs::TransportUsb3);
    if (cio) out.emplace_back(sysfs::TransportCio);
    if (dp) out.emplace_back(sysfs::TransportDisplayPort);
    return out;
}

// The ACPI _PLD panel and end as "left-back" and the like. The horizontal
// position is as seen looking at that panel from outside: on the left panel
// its left end is the back, on the right panel the front.
std::optional<std::string> SysfsRegistry::position(int e) {
    const auto loc = subdir(entries_[e].path, sysfs::PhysicalLocation);
    if (!loc) return std::nullopt;
    const auto panel = read(*loc, sysfs::Panel);
    if (!panel) return std::nullopt;
    if (*panel == sysfs::Front || *panel == sysfs::Back) return *panel;
    if (*panel != sysfs::Left && *panel != sysfs::Right) return std::nullopt;
    const auto h = read(*loc, sysfs::HorizontalPosition);
    const bool leftPanel = *panel == sysfs::Left;
    const std::string back = *panel + "-" + std::string(sysfs::Back);
    const std::string front = *panel + "-" + std::string(sysfs::Front);
    if (h == sysfs::Left) return leftPanel ? back : front;
    if (h == sysfs::Right) return leftPanel ? front : back;
    return *panel;
}

std::optional<Value> SysfsRegistry::cableProperty(int e, std::string_view key) {
    if (key == names::ParentPortType) return Value(std::string(names::UsbC));
    if (key == names::ParentPortNumber) return Value::integer(std::int64_t(entries_[e].port) + 1);
    if (key != names::Metadata) return std::nullopt;
    const auto identity = subdir(entries_[e].path, sysfs::Identity);
    if (!identity) return std::nullopt;
    std::vector<Bytes> vdos;
    std::uint32_t header = 0;
    for (auto file : sysfs::IdentityFiles) {
        const auto text = read(*identity, file);
        const auto v = text ? sysfs::parseHex(*text) : std::nullopt;
        if (!v) return std::nullopt;
        if (file == sysfs::IdHeader) header = *v;
        vdos.push_back(littleEndian(*v));
    }
    Dict meta;
    meta.emplace(std::string(names::VDOs), Value(std::move(vdos)));
    meta.emplace(std::string(names::ProductType), Value::integer((header >> 27) & 7));
    if (const auto rev = read(entries_[e].path, sysfs::PdRevision))
        meta.emplace(std::string(names::PdRevision), Value(sysfs::validUtf8(*rev)));
    return Value(std::move(meta));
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
        const auto text = read(en.path, sysfs::Speed);
        const auto mbs = text ? sysfs::parseSpeed(*text) : std::nullopt;
        if (!mbs) return std::nullopt;
        return Value::real(*mbs * 1e6);
    }
    if (key == names::ProductName) {
        const auto text = read(en.path, sysfs::Product);
        if (!text) return std::nullopt;
        return Value(sysfs::validUtf8(*text));
    }
    if (key == names::VendorId || key == names::ProductId) {
        const auto text =
            read(en.path, key == names::VendorId ? sysfs::IdVendor : sysfs::IdProduct);
        const auto v = text ? sysfs::parseHex(*text) : std::nullopt;
        if (!v || *v > 0xFFFF) return std::nullopt;
        return Value::integer(*v);
    }
    if (key == names::BcdUsb) {
        const auto text = read(en.path, sysfs::Version);
        const auto v = text ? sysfs::parseUsbVersion(*text) : std::nullopt;
        if (!v) return std::nullopt;
        return Value::integer(*v);
    }
    return std::nullopt;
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

// ---- Mount table -------------------------------------------------------------

std::vector<MountRecord> SysfsRegistry::mounts() {
    std::vector<MountRecord> out;
    const auto r = resolve(sysfs::MountInfo);
    if (!r || r->type != Node::File) return out;
    const int fd = openBelow(r->path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return out;
    // libmount guesses the table's format from its first line, so a garbage
    // first line would make it read every mountinfo line as an fstab line.
    // Only lines that begin with the two mount IDs reach it.
    std::string text, kept;
    char buf[65536];
    for (ssize_t k; (k = ::read(fd, buf, sizeof buf)) != 0;) {
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) break;
        text.append(buf, std::size_t(k));
    }
    close(fd);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        const auto sp1 = line.find(' ');
        const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 != std::string_view::npos && sysfs::parseDecimal(line.substr(0, sp1)) &&
            sysfs::parseDecimal(line.substr(sp1 + 1, sp2 - sp1 - 1)) &&
            line.find('\0') == std::string_view::npos) {
            kept.append(line);
            kept += '\n';
        }
        start = end + 1;
    }
    if (kept.empty()) return out;
    FILE* f = fmemopen(kept.data(), kept.size(), "r");
    if (!f) return out;
    libmnt_table* tb = mnt_new_table();
    if (!tb) {
        std::fclose(f);
        return out;
    }
    mnt_table_set_parser_errcb(tb, skipBadLine);
    mnt_table_parse_stream(tb, f, sysfs::MountInfo.data());
    std::fclose(f);

    std::map<dev_t, std::optional<std::string>> names;
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (it && mnt_table_next_fs(tb, it, &fs) == 0) {
        const char* target = mnt_fs_get_target(fs);
        const char* source = mnt_fs_get_source(fs);
        MountRecord m{source ? source : "", target ? target : ""};
        // The kernel's name of the mounted block device, from its numbers.
        const dev_t dev = mnt_fs_get_devno(fs);
        if (major(dev) != 0) {
            auto [slot, fresh] = names.try_emplace(dev);
            if (fresh) {
                const auto path = dir(join(sysfs::DevBlock, std::to_string(major(dev)) + ":" +
                                                                std::to_string(minor(dev))));
                if (path && !path->empty())
                    slot->second = std::string(sysfs::DevPrefix) + std::string(baseName(*path));
            }
            if (slot->second) m.from = *slot->second;
        }
        out.push_back(std::move(m));
    }
    mnt_free_iter(it);
    mnt_unref_table(tb);
    return out;
}

} // namespace reg
