/*
 * Implements the test registry. Entries live in a vector indexed by Id, and every handle given out
 * is a numbered Slot in handles_. A slot is either an entry handle that points at one Id, or an
 * iterator that holds a list of Ids and a cursor. matching and children build iterators, next
 * turns each listed Id into a fresh entry handle, and property, search and conformsTo resolve an
 * entry handle back to its Entry. Each handle made adds to taken_, and release erases its slot, so
 * liveHandles shows what a scan left open.
 */
#include "hardware/fake/fake_registry.h"

#include <algorithm>

namespace reg {

FakeRegistry::Id FakeRegistry::add(std::string cls, Dict props, Id parent,
                                   std::vector<std::string> bases) {
    // Ids are vector positions, so a parent must be added before its children; a non-negative
    // parent that is not yet an entry indexes out of range.
    const Id id = Id(entries_.size());
    entries_.push_back(Entry{std::move(cls), std::move(bases), std::move(props), parent, {}});
    if (parent >= 0) entries_[parent].children.push_back(id);
    return id;
}

void FakeRegistry::set(Id entry, std::string key, Value v) {
    entries_[entry].props.insert_or_assign(std::move(key), std::move(v));
}

void FakeRegistry::addMount(std::string from, std::string on) {
    mounts_.push_back({std::move(from), std::move(on)});
}

Handle FakeRegistry::make(Slot s) {
    const std::uint32_t id = nextId_++;
    handles_.emplace(id, std::move(s));
    ++taken_;
    return Handle(this, id);
}

const FakeRegistry::Entry* FakeRegistry::entryOf(const Handle& h) const {
    auto it = handles_.find(h.id());
    // An iterator handle or a released handle resolves to no entry, so property, search and
    // conformsTo answer as they would for a missing key or class.
    if (it == handles_.end() || it->second.iterator) return nullptr;
    return &entries_[it->second.entry];
}

std::optional<Handle> FakeRegistry::matching(std::string_view cls) {
    // A class marked by failMatching yields no iterator at all, unlike a class with no entries,
    // which yields an empty one.
    if (failedClasses_.count(cls)) return std::nullopt;
    // The list of Ids is fixed here, so entries added after this call are not visited by this
    // iterator.
    Slot s{true, -1, {}, 0};
    for (Id i = 0; i < Id(entries_.size()); ++i) {
        const Entry& e = entries_[i];
        if (e.cls == cls || std::find(e.bases.begin(), e.bases.end(), cls) != e.bases.end())
            s.items.push_back(i);
    }
    return make(std::move(s));
}

Handle FakeRegistry::next(const Handle& iterator) {
    auto it = handles_.find(iterator.id());
    if (it == handles_.end() || !it->second.iterator) return {};
    Slot& s = it->second;
    // An exhausted iterator keeps returning an empty Handle, and its slot stays live until it is
    // released.
    if (s.pos >= s.items.size()) return {};
    const Id entry = s.items[s.pos++];
    // Each call makes a new entry handle, so two visits to the same entry hold two live handles.
    return make(Slot{false, entry, {}, 0});
}

std::optional<Value> FakeRegistry::property(const Handle& entry, std::string_view key) {
    const Entry* e = entryOf(entry);
    if (!e) return std::nullopt;
    auto it = e->props.find(key);
    if (it == e->props.end()) return std::nullopt;
    return it->second;
}

std::optional<Value> FakeRegistry::search(const Handle& entry, std::string_view key) {
    const Entry* e = entryOf(entry);
    // Climbs parent links from the entry itself up to its root, and the first entry holding the
    // key wins.
    while (e) {
        if (auto it = e->props.find(key); it != e->props.end()) return it->second;
        e = e->parent >= 0 ? &entries_[e->parent] : nullptr;
    }
    return std::nullopt;
}

std::optional<Handle> FakeRegistry::children(const Handle& entry) {
    auto it = handles_.find(entry.id());
    if (it == handles_.end() || it->second.iterator) return std::nullopt;
    const Id id = it->second.entry;
    if (failedChildren_.count(id)) return std::nullopt;
    // The children list is copied at this point, in insertion order.
    return make(Slot{true, -1, entries_[id].children, 0});
}

bool FakeRegistry::conformsTo(const Handle& entry, std::string_view cls) {
    const Entry* e = entryOf(entry);
    return e &&
           (e->cls == cls || std::find(e->bases.begin(), e->bases.end(), cls) != e->bases.end());
}

} // namespace reg
