#pragma once
// A gettext message catalogue (.mo file) read into memory, with its plural
// rule. Reads both byte orders; a file that does not hold together (bad magic,
// tables or strings beyond the end) is refused whole.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

// The C expression of a catalogue's "Plural-Forms: nplurals=N; plural=EXPR;"
// header: n, unsigned numbers, ( ), ?:, ||, &&, == != < > <= >=, + - * / %
// and unary !. Evaluated in unsigned arithmetic; a division by zero gives 0.
class PluralRule {
public:
    // The rule of a catalogue without a usable header: English's.
    PluralRule();
    // nullopt when the header names no rule or the expression does not parse.
    static std::optional<PluralRule> fromHeader(std::string_view header);
    static std::optional<PluralRule> parse(std::string_view expression, unsigned long count);

    // The index of the form to use for n, always below count().
    unsigned long index(unsigned long n) const;
    unsigned long count() const { return count_; }

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    unsigned long count_ = 2;
};

class Catalog {
public:
    static std::optional<Catalog> parse(std::string_view bytes);
    static std::optional<Catalog> load(const std::string& path);

    // The translation of msgid, or nullptr where the catalogue has none (or an
    // empty one).
    const std::string* find(std::string_view msgid) const;
    // The form for n of the translation whose msgid is `singular`; nullptr
    // where there is none.
    const std::string* find(std::string_view singular, unsigned long n) const;

    const PluralRule& plural() const { return plural_; }

private:
    std::map<std::string, std::vector<std::string>, std::less<>> entries_;
    PluralRule plural_;
};

} // namespace i18n
