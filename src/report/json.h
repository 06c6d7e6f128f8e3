#pragma once
// A small writer of compact JSON text. Strings go in as bytes and come out as
// valid UTF-8: an ill-formed sequence becomes U+FFFD, control characters
// (C0, DEL, C1) are escaped, never dropped. Numbers that are not finite are
// written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// `s` as a JSON string literal, quotes included.
std::string quote(std::string_view s);

class Writer {
public:
    Writer& object();
    Writer& array();
    Writer& end(); // closes the innermost object or array
    Writer& key(std::string_view k);

    Writer& value(std::string_view s);
    Writer& value(const char* s) { return value(std::string_view(s)); }
    Writer& value(const std::string& s) { return value(std::string_view(s)); }
    Writer& value(bool b);
    Writer& value(std::int64_t n);
    // Written as an integer when whole (rates in bit/s), else as the shortest
    // text that reads back as `d`; null when not finite.
    Writer& value(double d);
    Writer& null();
    template <class T> Writer& value(const std::optional<T>& v) { return v ? value(*v) : null(); }
    Writer& value(const std::vector<std::string>& texts);

    // The text so far; complete once every object and array is closed.
    const std::string& text() const { return out_; }

private:
    void next();
    std::string out_;
    struct Open {
        char close;        // '}' or ']'
        bool first = true; // nothing written in it yet
    };
    std::vector<Open> open_;
    bool afterKey_ = false;
};

} // namespace json
