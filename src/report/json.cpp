/*
 * Writes compact JSON by appending to one string. quote() escapes text. Writer keeps a stack of
 * open containers, and each value or container start calls next() first to place commas. After
 * key() that call adds nothing once, because the value belongs to the key; end() closes the
 * innermost container.
 */
#include "report/json.h"

#include "model/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace json {

std::string quote(std::string_view s) {
    const std::string valid = text::validUtf8(s);
    std::string out = "\"";
    char buf[8];
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c == 0xC2 && i + 1 < valid.size() &&
                   static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            // C1 controls (U+0080..U+009F) reach terminals as commands too.
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(valid[i + 1]));
            out += buf;
            ++i;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

void Writer::next() {
    // The item right after a key is that key's value, so no comma goes before it.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!open_.empty()) {
        // Every item except the first in its container gets a comma before it.
        if (!open_.back().first) out_ += ',';
        open_.back().first = false;
    }
}

Writer& Writer::object() {
    next();
    out_ += '{';
    open_.push_back({'}'});
    return *this;
}

Writer& Writer::array() {
    next();
    out_ += '[';
    open_.push_back({']'});
    return *this;
}

Writer& Writer::end() {
    if (open_.empty()) return *this;
    out_ += open_.back().close;
    open_.pop_back();
    afterKey_ = false;
    return *this;
}

Writer& Writer::key(std::string_view k) {
    next();
    out_ += quote(k);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

Writer& Writer::value(std::string_view s) {
    next();
    out_ += quote(s);
    return *this;
}

Writer& Writer::value(bool b) {
    next();
    out_ += b ? "true" : "false";
    return *this;
}

Writer& Writer::value(std::int64_t n) {
    next();
    out_ += std::to_string(n);
    return *this;
}

Writer& Writer::value(double d) {
    // null() calls next() itself, so returning before this method's own next() avoids writing two
    // commas.
    if (!std::isfinite(d)) return null();
    next();
    // Whole numbers below 9e18 in magnitude fit a long long, so 5e9 is written as 5000000000.
    if (d == std::trunc(d) && std::fabs(d) < 9e18) {
        out_ += std::to_string(static_cast<long long>(d));
    } else {
        // The shortest text that reads back as the same number: 0.9, not
        // 0.90000000000000002.
        char buf[32];
        // to_chars with no format or precision gives the shortest text that reads back as the same
        // double.
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        out_.append(buf, r.ptr);
    }
    return *this;
}

Writer& Writer::null() {
    next();
    out_ += "null";
    return *this;
}

Writer& Writer::value(const std::vector<std::string>& texts) {
    // The list becomes a nested array, written as the value of a pending key or as the next item.
    array();
    for (const std::string& t : texts)
        value(t);
    return end();
}

} // namespace json
