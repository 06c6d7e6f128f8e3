#pragma once
// A gettext message catalogue (.mo file) kept as read, with its plural rule.
// Reads both byte orders; a file that does not hold together (bad magic,
// tables or strings beyond the end) or that passes the bounds below is
// refused whole. Lookups find a translation through a sorted index of the
// entries and hand out views of the file's own bytes: nothing is copied per
// entry, so the work a catalogue can cause is bounded by its size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

// The C expression of a catalogue's "Plural-Forms: nplurals=N; plural=EXPR;"
// header: n, unsigned numbers, ( ), ?:, ||, &&, == != < > <= >=, + - * / %
// and unary !. Evaluated in unsigned arithmetic; a division by zero gives 0.
// Real rules are under 200 characters and 60 nodes; longer or larger ones are
// refused. A rule is kept as a flat list of nodes and evaluated in one pass
// over it: neither evaluating nor destroying it recurses.
class PluralRule {
public:
    static constexpr std::size_t maxLength = 1000;
    static constexpr std::size_t maxNodes = 400;

    // The rule of a catalogue without a usable header: English's and
    // German's, n != 1.
    PluralRule();
    // nullopt when the header names no rule or the expression does not parse
    // or is out of bounds.
    static std::optional<PluralRule> fromHeader(std::string_view header);
    static std::optional<PluralRule> parse(std::string_view expression, unsigned long count);

    // The index of the form to use for n, always below count().
    unsigned long index(unsigned long n) const;
    unsigned long count() const { return count_; }

    struct Node;

private:
    // The expression's nodes, each operand before its operator; the last is
    // the root. Shared between copies, never changed after parsing.
    std::shared_ptr<const std::vector<Node>> nodes_;
    unsigned long count_ = 2;
};

class Catalog {
public:
    // Bounds no real catalogue comes near (this program's German one is
    // about 15 KB of 200 entries).
    static constexpr std::size_t maxBytes = 4 << 20;
    static constexpr std::size_t maxEntries = 65536;
    static constexpr std::size_t maxText = 64 << 10; // one msgid or translation

    // nullopt for a refused catalogue; then `why` (when given) says why, in
    // a few words ("not a message catalogue").
    static std::optional<Catalog> parse(std::string_view bytes, std::string* why = nullptr);
    // As parse, for a file; opened without following into a FIFO's wait.
    // A missing file is nullopt with `why` left empty.
    static std::optional<Catalog> load(const std::string& path, std::string* why = nullptr);

    // The translation of msgid; nullopt where the catalogue has none (or an
    // empty one). Views into the catalogue, valid while it lives.
    std::optional<std::string_view> find(std::string_view msgid) const;
    // The form for n of the translation whose msgid is `singular`; nullopt
    // where there is none.
    std::optional<std::string_view> find(std::string_view singular, unsigned long n) const;

    const PluralRule& plural() const { return plural_; }
    // What was not used of an accepted catalogue, in a few words ("plural
    // rule not used (…), n != 1 instead"); empty when everything was.
    const std::string& note() const { return note_; }

private:
    struct Entry {
        std::uint32_t key, keyLength;   // the msgid up to its first NUL
        std::uint32_t text, textLength; // every form, NUL-separated
    };
    std::string_view keyOf(const Entry& e) const;
    std::string_view textOf(const Entry& e) const;
    const Entry* entry(std::string_view key) const;

    std::shared_ptr<const std::string> bytes_;
    std::vector<Entry> entries_; // sorted by key; of equal keys the file's last counts
    PluralRule plural_;
    std::string note_;
};

} // namespace i18n
