#pragma once
// An in-memory registry for tests: entries with a class, properties and a
// parent, built by the test. It counts live handles so a test can prove that
// a scan releases every handle it took.

#include "hardware/registry.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace reg {

class FakeRegistry : public Registry {
public:
    using Id = int;

    // Adds an entry of class `cls` (also conforming to `bases`) below `parent`
    // (-1: a root). Entries of a class and children iterate in insertion order.
    Id add(std::string cls, Dict props = {}, Id parent = -1, std::vector<std::string> bases = {});
    void set(Id entry, std::string key, Value v);
    void addMount(std::string from, std::string on);
    void failMatching(std::string cls) { failedClasses_.insert(std::move(cls)); }
    void failChildren(Id entry) { failedChildren_.insert(entry); }

    std::size_t liveHandles() const { return handles_.size(); }
    std::size_t handlesTaken() const { return taken_; }

    std::optional<Handle> matching(std::string_view cls) override;
    Handle next(const Handle& iterator) override;
    std::optional<Value> property(const Handle& entry, std::string_view key) override;
    std::optional<Value> search(const Handle& entry, std::string_view key) override;
    std::optional<Handle> children(const Handle& entry) override;
    bool conformsTo(const Handle& entry, std::string_view cls) override;
    std::vector<MountRecord> mounts() override { return mounts_; }

protected:
    void release(std::uint32_t id) override { handles_.erase(id); }

private:
    struct Entry {
        std::string cls;
        std::vector<std::string> bases;
        Dict props;
        Id parent = -1;
        std::vector<Id> children;
    };
    struct Slot {
        bool iterator = false;
        Id entry = -1;         // entry handles
        std::vector<Id> items; // iterators
        std::size_t pos = 0;
    };

    Handle make(Slot s);
    const Entry* entryOf(const Handle& h) const;

    std::vector<Entry> entries_;
    std::vector<MountRecord> mounts_;
    std::set<std::string, std::less<>> failedClasses_;
    std::set<Id> failedChildren_;
    std::unordered_map<std::uint32_t, Slot> handles_;
    std::uint32_t nextId_ = 1;
    std::size_t taken_ = 0;
};

} // namespace reg
