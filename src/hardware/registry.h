#pragma once
// The hardware registry as the scan and change detection see it: entries
// matched by class name, typed property reads, child iteration, a search
// through ancestors, class conformance, and the mount table.
//
// Implemented by: the sysfs backend (hardware/sysfs) and the in-memory fake
// (hardware/fake). Called by: Hardware::scan and friends (hardware/hardware.h).
//
// Entries and iterators are handles; a handle is released when its RAII owner
// goes away. Reads never fail: an absent property, or one of another kind, is
// std::nullopt.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace reg {

using Bytes = std::vector<std::uint8_t>;

// A registry number: stored as an integer or a double, readable as either.
struct Number {
    std::variant<std::int64_t, double> v;
    std::int64_t asInt() const;
    std::uint32_t asU32() const;
    double asDouble() const;
};

struct Value;
using Dict = std::map<std::string, Value, std::less<>>;

// One property value of one of the kinds the registry knows.
struct Value {
    std::variant<std::string, Number, bool, Bytes, std::vector<std::string>, std::vector<Bytes>,
                 std::shared_ptr<const Dict>>
        v;

    Value() = default;
    Value(std::string s) : v(std::move(s)) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(Number n) : v(n) {}
    Value(bool b) : v(b) {}
    Value(Bytes b) : v(std::move(b)) {}
    Value(std::vector<std::string> l) : v(std::move(l)) {}
    Value(std::vector<Bytes> l) : v(std::move(l)) {}
    Value(Dict d) : v(std::make_shared<const Dict>(std::move(d))) {}

    static Value integer(std::int64_t i) { return Value(Number{i}); }
    static Value real(double d) { return Value(Number{d}); }

    const std::string* text() const { return std::get_if<std::string>(&v); }
    const Number* number() const { return std::get_if<Number>(&v); }
    const bool* boolean() const { return std::get_if<bool>(&v); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&v); }
    const std::vector<std::string>* texts() const {
        return std::get_if<std::vector<std::string>>(&v);
    }
    const std::vector<Bytes>* bytesList() const { return std::get_if<std::vector<Bytes>>(&v); }
    const Dict* dict() const {
        auto p = std::get_if<std::shared_ptr<const Dict>>(&v);
        return p && *p ? p->get() : nullptr;
    }
};

// One record of the mount table: the mounted device's path and the mount point.
struct MountRecord {
    std::string from;
    std::string on;
};

class Registry;

// Owner of one handle (entry or iterator); releases it when destroyed.
class Handle {
public:
    Handle() = default;
    Handle(Registry* r, std::uint32_t id) : r_(r), id_(id) {}
    Handle(Handle&& o) noexcept : r_(std::exchange(o.r_, nullptr)), id_(std::exchange(o.id_, 0)) {}
    Handle& operator=(Handle&& o) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    std::uint32_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void reset();

private:
    Registry* r_ = nullptr;
    std::uint32_t id_ = 0;
};

class Registry {
public:
    virtual ~Registry() = default;

    // An iterator over the entries of a class; nullopt when matching fails.
    virtual std::optional<Handle> matching(std::string_view cls) = 0;
    // The next entry of an iterator; an empty handle at the end.
    virtual Handle next(const Handle& iterator) = 0;
    // The entry's own property.
    virtual std::optional<Value> property(const Handle& entry, std::string_view key) = 0;
    // The property on the entry or its nearest ancestor that has it.
    virtual std::optional<Value> search(const Handle& entry, std::string_view key) = 0;
    // An iterator over the entry's direct children; nullopt when that fails.
    virtual std::optional<Handle> children(const Handle& entry) = 0;
    // The entry's class is `cls` or derives from it.
    virtual bool conformsTo(const Handle& entry, std::string_view cls) = 0;
    // The mount table, in table order.
    virtual std::vector<MountRecord> mounts() = 0;

protected:
    friend class Handle;
    virtual void release(std::uint32_t id) = 0;
};

inline Handle& Handle::operator=(Handle&& o) noexcept {
    if (this != &o) {
        reset();
        r_ = std::exchange(o.r_, nullptr);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

inline void Handle::reset() {
    if (r_ && id_) r_->release(id_);
    r_ = nullptr;
    id_ = 0;
}

} // namespace reg
