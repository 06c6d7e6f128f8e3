// The sysfs registry's entries and handles: loading entry classes on first
// use, the tree of nearest entries, iteration, class conformance and the
// dispatch of property reads to the files that present each kind.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"
#include "model/utf8.h"

#include <algorithm>

namespace reg {

using namespace sysfs_detail;

// ---- Entries -------------------------------------------------------------------

int SysfsRegistry::add(Kind kind, std::string name, std::string path) {
    // A second add of the same canonical path returns the existing id and leaves the entry
    // untouched. Callers tell a new entry by comparing the id with the entry count taken before
    // the call, as loadSupplies and loadBatteries do.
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

// Each entry's parent is the nearest entry above its directory; the
// directories between (interfaces, SCSI host and target) do not count.
void SysfsRegistry::loadTree() {
    // Only the Type-C, host port, USB and media classes are loaded before the tree is built.
    // Entries added later (supplies, displays, routers, batteries) keep parent -1 and are nobody's
    // kids, because later calls return here.
    if (treeBuilt_) return;
    loadTypec();
    loadHostPorts();
    loadUsb();
    loadMedia();
    treeBuilt_ = true;
    // Each entry's path is cut back one component at a time, and the first prefix found in byPath_
    // becomes its parent. For "a/3-1/3-1:1.0/host0/target0/0:0:0:0/block/sdb", "a/3-1" is the
    // parent when it is the nearest entry. The top component alone is never looked up.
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
    // The kids are sorted in natural name order so that children() offers them in that order.
    for (auto& e : entries_)
        std::sort(e.kids.begin(), e.kids.end(), [&](int a, int b) {
            return sysfs::naturalLess(entries_[a].name, entries_[b].name);
        });
}

const std::vector<int>* SysfsRegistry::ofClass(std::string_view cls) {
    // The comma operator runs the loader first, and the loader fills the optional before its
    // address is taken. Any other class gives nullptr, which matching() turns into an empty
    // iteration.
    if (cls == names::Port) return loadTypec(), &*ports_;
    if (cls == names::CablePlug) return loadTypec(), &*cables_;
    if (cls == names::HostPort) return loadHostPorts(), &*hostPorts_;
    if (cls == names::UsbDevice) return loadUsb(), &*usb_;
    if (cls == names::Media) return loadMedia(), &*media_;
    if (cls == names::PowerSupply) return loadSupplies(), &*supplies_;
    if (cls == names::Display) return loadDisplays(), &*displays_;
    if (cls == names::Router) return loadRouters(), &*routers_;
    if (cls == names::Battery) return loadBatteries(), &*batteries_;
    return nullptr;
}

// ---- Handles -----------------------------------------------------------------

Handle SysfsRegistry::make(Slot s) {
    // Ids start at 1 and only grow, so a released id is not handed out again within this instance.
    const std::uint32_t id = nextId_++;
    handles_.emplace(id, std::move(s));
    return Handle(this, id);
}

int SysfsRegistry::entryOf(const Handle& h) const {
    const auto it = handles_.find(h.id());
    // Iterator handles and unknown or released ids give -1, so property() and conformsTo() treat
    // them as no entry.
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
    // A default Handle means the iteration is exhausted or the handle is not an iterator.
    if (it == handles_.end() || !it->second.iterator) return {};
    Slot& s = it->second;
    if (s.pos >= s.items.size()) return {};
    Slot e;
    e.entry = s.items[s.pos++];
    // The entry handle shares its iterator's seen set, so children() called on it continues the
    // same walk rather than starting a new one.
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
    // A walk started here seeds its set with the start entry, so holders that loop back to it are
    // dropped.
    if (!seen) seen = std::make_shared<Seen>(Seen{e});
    loadTree();
    std::vector<int> items;
    // insert().second is false for an entry already offered, so each entry appears at most once
    // across tree kids and holders, and across the whole walk.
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
    // Each kind conforms only to its own class name; there is no class hierarchy.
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
    case Kind::Supply:
        return cls == names::PowerSupply;
    case Kind::Display:
        return cls == names::Display;
    case Kind::Router:
        return cls == names::Router;
    case Kind::Battery:
        return cls == names::Battery;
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
        // The port number is one-based in a single byte. A port of 255 would need 256, so ports
        // from 255 up give no value.
        if (key == names::UsbCPortNumber && en.port < 255)
            return Value(Bytes{std::uint8_t(en.port + 1)});
        return std::nullopt;
    case Kind::Media:
        if (key == names::BsdName) return Value(text::validUtf8(en.name));
        return std::nullopt;
    case Kind::Supply:
        return supplyProperty(e, key);
    case Kind::Display:
        return displayProperty(e, key);
    case Kind::Router:
        return routerProperty(e, key);
    case Kind::Battery:
        return batteryProperty(e, key);
    }
    return std::nullopt;
}

std::optional<Value> SysfsRegistry::search(const Handle& entry, std::string_view key) {
    const int e = entryOf(entry);
    if (e < 0) return std::nullopt;
    // The entry's own value wins. Only when it is absent are the ancestors tried, nearest first.
    if (auto v = property(entry, key)) return v;
    loadTree();
    // Each ancestor is queried through a plain entry handle made for it, because property() takes
    // handles rather than entry indices.
    for (int p = entries_[e].parent; p >= 0; p = entries_[p].parent) {
        Slot s;
        s.entry = p;
        const Handle h = make(std::move(s));
        if (auto v = property(h, key)) return v;
    }
    return std::nullopt;
}

} // namespace reg
