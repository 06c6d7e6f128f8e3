// Plural rules ("Plural-Forms: nplurals=N; plural=EXPR;"): what the parser
// accepts evaluates, for every n tried, to what a direct reading of the same
// C expression gives (short-circuit ||, && and ?:, unsigned arithmetic, a
// division by zero giving 0), and the index stays below the number of forms.
// What it refuses costs no more than its length.

#include "model/catalog.h"

#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Evaluates the expression text directly, without a tree. Only run on what
// the parser accepted, which is bounded in length and nesting.
class Direct {
public:
    // Recursive descent on C precedence: ?: below ||, &&, equality, relations, + -, * / % and
    // unary; every binary level loops, so it groups left to right.
    Direct(std::string_view s, unsigned long n) : s_(s), n_(n) {}
    unsigned long all() { return ternary(); }

private:
    void skip() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // Skips blanks, then takes t if it comes next. A one-character "<", ">", "!" or "=" followed
    // by "=" is refused, so "<=" is never read as "<" and then "=".
    bool eat(std::string_view t) {
        skip();
        if (s_.substr(pos_, t.size()) != t) return false;
        if (t.size() == 1 && pos_ + 1 < s_.size() && s_[pos_ + 1] == '=' &&
            (t == "<" || t == ">" || t == "!" || t == "="))
            return false;
        pos_ += t.size();
        return true;
    }
    // The branches recurse into ternary, so "a ? b : c ? d : e" groups to the right. Both branches
    // are evaluated; nothing here has side effects, so the value matches short-circuit C.
    unsigned long ternary() {
        const unsigned long c = orLevel();
        if (!eat("?")) return c;
        const unsigned long a = ternary();
        eat(":");
        const unsigned long b = ternary();
        return c ? a : b;
    }
    unsigned long orLevel() {
        unsigned long v = andLevel();
        while (eat("||")) {
            const unsigned long r = andLevel();
            // The right side is always evaluated, yet the result stays 0 or 1 as in C.
            v = v || r;
        }
        return v;
    }
    unsigned long andLevel() {
        unsigned long v = equality();
        while (eat("&&")) {
            const unsigned long r = equality();
            v = v && r;
        }
        return v;
    }
    unsigned long equality() {
        unsigned long v = relation();
        while (true) {
            if (eat("=="))
                v = v == relation();
            else if (eat("!="))
                v = v != relation();
            else
                return v;
        }
    }
    unsigned long relation() {
        unsigned long v = sum();
        while (true) {
            // The two-character operators are tried first; eat's guard would refuse "<" before "="
            // anyway.
            if (eat("<="))
                v = v <= sum();
            else if (eat(">="))
                v = v >= sum();
            else if (eat("<"))
                v = v < sum();
            else if (eat(">"))
                v = v > sum();
            else
                return v;
        }
    }
    unsigned long sum() {
        unsigned long v = product();
        while (true) {
            if (eat("+"))
                v += product();
            else if (eat("-"))
                v -= product();
            else
                return v;
        }
    }
    unsigned long product() {
        unsigned long v = unary();
        while (true) {
            if (eat("*")) {
                v *= unary();
            } else if (eat("/")) {
                const unsigned long d = unary();
                // A zero divisor gives 0 instead of trapping, both for / and for %.
                v = d ? v / d : 0;
            } else if (eat("%")) {
                const unsigned long d = unary();
                v = d ? v % d : 0;
            } else {
                return v;
            }
        }
    }
    unsigned long unary() {
        // Yields 1 for zero and 0 for anything else; recursion takes "!!n".
        if (eat("!")) return unary() == 0;
        skip();
        if (eat("(")) {
            const unsigned long v = ternary();
            eat(")");
            return v;
        }
        // An "n" stands for the number tried. Otherwise digits are read, wrapping modulo 2^64 if
        // long; with no digit, 0 comes back and pos_ stays.
        if (pos_ < s_.size() && s_[pos_] == 'n') {
            ++pos_;
            return n_;
        }
        unsigned long v = 0;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
            v = v * 10 + static_cast<unsigned long>(s_[pos_++] - '0');
        return v;
    }

    std::string_view s_;
    unsigned long n_;
    std::size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks 1 to 8 forms (byte 10 gives 10 % 8 + 1 = 3); the rest is the
    // expression.
    const unsigned long count = data[0] % 8 + 1;
    const std::string_view expression(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto rule = i18n::PluralRule::parse(expression, count);
    if (rule) {
        for (unsigned long n : {0UL, 1UL, 2UL, 3UL, 5UL, 11UL, 12UL, 21UL, 101UL, 111UL, ~0UL}) {
            const unsigned long direct = Direct(expression, n).all();
            // An index at or past count falls back to 0: with count 2 and "n", n = 5 gives direct
            // 5 and the rule must give 0.
            check(rule->index(n) == (direct < count ? direct : 0));
        }
    }
    // The same text as a catalogue header's rule.
    const std::string header = "Plural-Forms: nplurals=" + std::to_string(count) +
                               "; plural=" + std::string(expression) + ";\n";
    // Only when the text has no ";" or newline, which would end the header's plural= field early
    // and change what fromHeader reads.
    if (expression.find_first_of(";\n") == std::string_view::npos)
        check(bool(i18n::PluralRule::fromHeader(header)) == bool(rule));
    return 0;
}
