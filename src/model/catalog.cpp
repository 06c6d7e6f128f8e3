/*
 * Turns gettext plural expressions into flat node lists and reads .mo files into a Catalog. The
 * Parser builds nodes with each operand before its operator, with nesting depth and node count
 * both bounded, and evaluate() computes every node in one forward pass. Catalog::parse checks the
 * header, both tables and the string sizes. It then copies the bytes into a shared string and
 * sorts an index of offsets by msgid. Lookups binary-search that index and walk the NUL-separated
 * forms using the catalogue's PluralRule.
 */
#include "model/catalog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace i18n {

// ---------------------------------------------------------------------------
// Plural expressions

struct PluralRule::Node {
    // Number uses value, N stands for the argument, Not uses a, Binary uses op with a and b, and
    // Choice uses a, b and c.
    enum Kind : std::uint8_t { Number, N, Not, Binary, Choice } kind = Number;
    enum Op : std::uint8_t { Or, And, Eq, Ne, Le, Ge, Lt, Gt, Add, Sub, Mul, Div, Mod } op = Or;
    // Operand indices are always smaller than the node's own index. evaluate() reads a and b for
    // every kind, so unused ones stay 0 and their value is ignored.
    std::uint32_t a = 0, b = 0, c = 0; // operands: earlier nodes
    unsigned long value = 0;
};

namespace {

using Node = PluralRule::Node;

// Recursive descent over the C operator precedence levels gettext allows,
// into a flat list of nodes. Nesting is bounded, so a hostile header cannot
// exhaust the stack; so is the number of nodes, so a flat chain
// ("n+n+…+n") is refused early instead of building a long list.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    // The whole string must be consumed, so "n != 1 x" fails with pos_ stopped before the x; any
    // -1 below ends in nullopt.
    std::optional<std::vector<Node>> parseAll() {
        const int e = ternary();
        skip();
        if (e < 0 || pos_ != s_.size()) return std::nullopt;
        return std::move(nodes_);
    }

private:
    // ternary() and unary() each count one level, so every parenthesis costs two and nesting stops
    // after roughly half as many parentheses.
    static constexpr int maxDepth = 64;

    void skip() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // Skips leading whitespace, then matches the token exactly; no input is consumed when it does
    // not match.
    bool eat(std::string_view token) {
        skip();
        if (s_.substr(pos_, token.size()) != token) return false;
        // "<" must not swallow the first half of "<=", "!" not that of "!=".
        if (token.size() == 1 && pos_ + 1 < s_.size() && s_[pos_ + 1] == '=' &&
            (token == "<" || token == ">" || token == "!" || token == "="))
            return false;
        pos_ += token.size();
        return true;
    }
    // Appends a node; -1 once the list is full.
    int add(const Node& n) {
        // Hitting the bound yields -1, which every caller passes up, so the whole parse fails.
        if (nodes_.size() >= PluralRule::maxNodes) return -1;
        nodes_.push_back(n);
        return int(nodes_.size() - 1);
    }

    // The yes branch is a full ternary, and the no branch recurses too, so "a ? b : c ? d : e"
    // groups as a ? b : (c ? d : e). An early -1 leaves depth_ raised, but it ends the parse, so
    // depth_ is never read again.
    int ternary() {
        if (++depth_ > maxDepth) return -1;
        const int cond = level(0);
        int out = cond;
        if (cond >= 0 && eat("?")) {
            const int yes = ternary();
            if (yes < 0 || !eat(":")) return -1;
            const int no = ternary();
            if (no < 0) return -1;
            Node n;
            n.kind = Node::Choice;
            n.a = std::uint32_t(cond);
            n.b = std::uint32_t(yes);
            n.c = std::uint32_t(no);
            // The Choice node is appended after its three operands, keeping them at smaller
            // indices.
            out = add(n);
        }
        --depth_;
        return out;
    }

    // Binary levels, loosest first.
    int level(std::size_t i) {
        struct Token {
            std::string_view text;
            Node::Op op;
        };
        static const std::array<std::vector<Token>, 6> levels{{
            {{"||", Node::Or}},
            {{"&&", Node::And}},
            {{"==", Node::Eq}, {"!=", Node::Ne}},
            {{"<=", Node::Le}, {">=", Node::Ge}, {"<", Node::Lt}, {">", Node::Gt}},
            {{"+", Node::Add}, {"-", Node::Sub}},
            {{"*", Node::Mul}, {"/", Node::Div}, {"%", Node::Mod}},
        }};
        // Past the tightest binary level come ! and the primary forms.
        if (i == levels.size()) return unary();
        int left = level(i + 1);
        while (left >= 0) {
            const Token* matched = nullptr;
            // Within a level the first matching token wins; "<=" is listed before "<", and eat()
            // also refuses "<" when "=" follows.
            for (const Token& t : levels[i]) {
                if (eat(t.text)) {
                    matched = &t;
                    break;
                }
            }
            if (!matched) break;
            const int right = level(i + 1);
            if (right < 0) return -1;
            Node n;
            n.kind = Node::Binary;
            n.op = matched->op;
            n.a = std::uint32_t(left);
            n.b = std::uint32_t(right);
            // A full node list makes left -1, which ends the loop and returns -1.
            left = add(n);
        }
        return left;
    }

    // Chains of "!" recurse here one level each, so they are bounded by maxDepth too.
    int unary() {
        if (++depth_ > maxDepth) return -1;
        int out = -1;
        if (eat("!")) {
            const int operand = unary();
            if (operand >= 0) {
                Node n;
                n.kind = Node::Not;
                n.a = std::uint32_t(operand);
                out = add(n);
            }
        } else {
            out = primary();
        }
        --depth_;
        return out;
    }

    // A parenthesised expression returns its inner node without adding one of its own. Anything
    // other than "(", n or a digit fails, including a minus sign, since there is no unary minus.
    int primary() {
        skip();
        if (eat("(")) {
            const int e = ternary();
            if (e < 0 || !eat(")")) return -1;
            return e;
        }
        if (pos_ < s_.size() && s_[pos_] == 'n') {
            ++pos_;
            Node n;
            n.kind = Node::N;
            return add(n);
        }
        if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            unsigned long v = 0;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
                // The test comes before each digit is added, so a literal never exceeds 1000000009
                // and fits even a 32-bit unsigned long.
                if (v > 100000000UL) return -1; // no rule needs numbers this large
                v = v * 10 + static_cast<unsigned long>(s_[pos_] - '0');
                ++pos_;
            }
            Node n;
            n.value = v;
            return add(n);
        }
        return -1;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::vector<Node> nodes_;
};

// Every node in order, operands first: no recursion at all. The expression
// has no side effects and no traps, so evaluating both sides of ?:, || and &&
// gives what C's short-circuit evaluation gives.
unsigned long evaluate(const std::vector<Node>& nodes, unsigned long n) {
    // Indexed by node position; the parser never yields more than maxNodes nodes, so the array is
    // large enough.
    std::array<unsigned long, PluralRule::maxNodes> v{};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        // Operands always sit at smaller indices, so their values are already computed when they
        // are read here.
        const unsigned long a = v[node.a], b = v[node.b];
        unsigned long r = 0;
        switch (node.kind) {
        case Node::Number:
            r = node.value;
            break;
        case Node::N:
            r = n;
            break;
        case Node::Not:
            r = a == 0;
            break;
        case Node::Choice:
            // Both branches were computed earlier in the pass; the condition only picks one.
            r = a ? b : v[node.c];
            break;
        case Node::Binary:
            switch (node.op) {
            case Node::Or:
                r = a || b;
                break;
            case Node::And:
                r = a && b;
                break;
            case Node::Eq:
                r = a == b;
                break;
            case Node::Ne:
                r = a != b;
                break;
            case Node::Le:
                r = a <= b;
                break;
            case Node::Ge:
                r = a >= b;
                break;
            case Node::Lt:
                r = a < b;
                break;
            case Node::Gt:
                r = a > b;
                break;
            case Node::Add:
                r = a + b;
                break;
            case Node::Sub:
                // Unsigned subtraction wraps: with n = 0, "n-1" gives the largest unsigned long,
                // and index() turns any result at or above the count into 0.
                r = a - b;
                break;
            case Node::Mul:
                r = a * b;
                break;
            case Node::Div:
                // A division or modulo by zero yields 0 rather than trapping.
                r = b ? a / b : 0;
                break;
            case Node::Mod:
                r = b ? a % b : 0;
                break;
            }
            break;
        }
        v[i] = r;
    }
    // The root is the last node, since every operator is appended after its operands.
    return nodes.empty() ? 0 : v[nodes.size() - 1];
}

} // namespace

// The literal parses, so the optional holds a value; count_ stays 2, giving form 0 for n = 1 and
// form 1 otherwise.
PluralRule::PluralRule()
    : nodes_(std::make_shared<const std::vector<Node>>(*Parser("n != 1").parseAll())) {}

std::optional<PluralRule> PluralRule::parse(std::string_view expression, unsigned long count) {
    // The count must be 1 to 100 and the text at most maxLength characters, before any parsing
    // work is done.
    if (count == 0 || count > 100 || expression.size() > maxLength) return std::nullopt;
    auto nodes = Parser(expression).parseAll();
    if (!nodes) return std::nullopt;
    // Starts from the default rule, then replaces its nodes and count.
    PluralRule rule;
    rule.nodes_ = std::make_shared<const std::vector<Node>>(std::move(*nodes));
    rule.count_ = count;
    return rule;
}

// For "Plural-Forms: nplurals=2; plural=(n != 1);" the count is 2 and the expression is "(n !=
// 1)". The search stays within the header's line.
std::optional<PluralRule> PluralRule::fromHeader(std::string_view header) {
    const std::size_t line = header.find("Plural-Forms:");
    if (line == std::string_view::npos) return std::nullopt;
    std::string_view rest = header.substr(line);
    rest = rest.substr(0, rest.find('\n'));
    const std::size_t np = rest.find("nplurals=");
    // "plural=" is only looked for after the count, so a line giving plural before nplurals is
    // refused.
    const std::size_t pl = rest.find("plural=", np == std::string_view::npos ? 0 : np + 9);
    if (np == std::string_view::npos || pl == std::string_view::npos) return std::nullopt;
    unsigned long count = 0;
    // Only digits directly after "=" count; "nplurals= 2" leaves 0, which parse() refuses.
    // Stopping above 100 on each digit keeps the sum from overflowing.
    for (std::size_t i = np + 9; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        count = count * 10 + static_cast<unsigned long>(rest[i] - '0');
        if (count > 100) return std::nullopt;
    }
    std::string_view expression = rest.substr(pl + 7);
    expression = expression.substr(0, expression.find(';'));
    return parse(expression, count);
}

unsigned long PluralRule::index(unsigned long n) const {
    const unsigned long i = evaluate(*nodes_, n);
    // An out-of-range result falls back to form 0: with nplurals=2, a rule giving 5 uses form 0.
    // Since count_ is at least 1, the result is always in range.
    return i < count_ ? i : 0;
}

// ---------------------------------------------------------------------------
// .mo files

namespace {

// Reads 32-bit words at checked offsets in the file's byte order.
class Reader {
public:
    Reader(std::string_view bytes, bool swap) : bytes_(bytes), swap_(swap) {}

    std::optional<std::uint32_t> word(std::size_t at) const {
        // Compared by subtraction rather than at + 4, so a huge offset cannot wrap past the check.
        if (at > bytes_.size() || bytes_.size() - at < 4) return std::nullopt;
        std::uint32_t v;
        std::memcpy(&v, bytes_.data() + at, 4);
        // __builtin_bswap32 reverses the four bytes, for a file written in the other byte order.
        return swap_ ? __builtin_bswap32(v) : v;
    }
    // The table entry at `at` (length, offset), checked against the file.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> string(std::size_t at) const {
        const auto length = word(at);
        const auto offset = word(at + 4);
        // Both the offset and offset plus length must lie inside the file, again checked by
        // subtraction.
        if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset < *length)
            return std::nullopt;
        return std::pair{*offset, *length};
    }

private:
    std::string_view bytes_;
    bool swap_;
};

// Returns false so callers can write "ok = refuse(...)" or "return refuse(...), std::nullopt" in
// one line.
bool refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

} // namespace

// Offsets were checked against the same bytes during parse, so the substr stays inside them.
std::string_view Catalog::keyOf(const Entry& e) const {
    return std::string_view(*bytes_).substr(e.key, e.keyLength);
}

std::string_view Catalog::textOf(const Entry& e) const {
    return std::string_view(*bytes_).substr(e.text, e.textLength);
}

std::optional<Catalog> Catalog::parse(std::string_view bytes, std::string* why) {
    if (why) why->clear();
    if (bytes.size() > maxBytes) return refuse(why, "larger than 4 MiB"), std::nullopt;
    if (bytes.size() < 28) return refuse(why, "not a message catalogue"), std::nullopt;
    std::uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    bool swap;
    // The magic is read in machine order; its byte-reversed value means every later word must be
    // swapped.
    if (magic == 0x950412deU)
        swap = false;
    else if (magic == 0xde120495U)
        swap = true;
    else
        return refuse(why, "not a message catalogue"), std::nullopt;
    const Reader r(bytes, swap);
    const auto revision = r.word(4);
    const auto count = r.word(8);
    const auto originals = r.word(12);
    const auto translations = r.word(16);
    // The high 16 bits of the revision must be 0 or 1; other values are refused.
    if (!revision || (*revision >> 16) > 1 || !count || !originals || !translations)
        return refuse(why, "not a message catalogue"), std::nullopt;
    if (*count > maxEntries) return refuse(why, "more than 65536 entries"), std::nullopt;
    // Each entry needs 8 bytes in each table, so a 1000-byte file allows at most 62 entries. This
    // also bounds reserve() before any table is read.
    if (*count > bytes.size() / 16) // two 8-byte table entries each
        return refuse(why, "damaged: tables beyond the end"), std::nullopt;

    Catalog catalog;
    catalog.entries_.reserve(*count);
    // msgfmt writes every string once, so all of them together fit in the
    // file; strings that overlap could make a small file stand for a huge one.
    std::size_t total = 0;
    std::optional<std::string_view> header;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Computed in size_t, so originals + i * 8 cannot wrap in 32 bits.
        const auto id = r.string(*originals + std::size_t(i) * 8);
        const auto text = r.string(*translations + std::size_t(i) * 8);
        if (!id || !text) return refuse(why, "damaged: a text beyond the end"), std::nullopt;
        if (id->second > maxText || text->second > maxText)
            return refuse(why, "a text longer than 64 KiB"), std::nullopt;
        total += std::size_t(id->second) + text->second;
        // For example, a 1 KiB file whose entries all point at one 900-byte string fails at the
        // second entry.
        if (total > bytes.size()) return refuse(why, "damaged: texts overlap"), std::nullopt;
        // A plural entry's msgid is "singular\0plural"; it is found by its singular.
        const std::string_view whole = bytes.substr(id->first, id->second);
        // find() returns npos when there is no NUL, which min() turns into the whole length.
        const std::uint32_t keyLength = std::uint32_t(std::min(whole.find('\0'), whole.size()));
        // Any msgid that is empty or starts with NUL is taken as the header; if there are several,
        // the last one is used.
        if (keyLength == 0) {
            header = bytes.substr(text->first, text->second);
            continue;
        }
        catalog.entries_.push_back(Entry{id->first, keyLength, text->first, text->second});
    }
    // Entries hold offsets, not views, so they stay valid in the copy, and copies of the Catalog
    // share these bytes.
    catalog.bytes_ = std::make_shared<const std::string>(bytes);
    // A stable sort keeps file order among equal keys, which entry() relies on to pick the last.
    std::stable_sort(
        catalog.entries_.begin(), catalog.entries_.end(),
        [&](const Entry& a, const Entry& b) { return catalog.keyOf(a) < catalog.keyOf(b); });
    // A header without Plural-Forms keeps the default rule silently; one whose rule is refused
    // also keeps it, but records a note.
    if (header && header->find("Plural-Forms:") != std::string_view::npos) {
        if (auto rule = PluralRule::fromHeader(*header))
            catalog.plural_ = *rule;
        else
            catalog.note_ =
                "plural rule not used (it does not parse or is too long), n != 1 instead";
    }
    return catalog;
}

std::optional<Catalog> Catalog::load(const std::string& path, std::string* why) {
    if (why) why->clear();
    // Non-blocking: a FIFO in the catalogue's place opens at once (and is
    // then refused) instead of waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // ENOENT and ENOTDIR leave why empty, which is what a missing file looks like to callers;
        // other errors give strerror's text.
        if (errno != ENOENT && errno != ENOTDIR && why) *why = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    struct stat st;
    // Directories, devices and FIFOs are refused before anything is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) refuse(why, "not a regular file");
    // The size is a hint: files in /proc say 0, a growing file says less.
    char buffer[65536];
    while (ok) {
        // Reads until 0 (end of file); EINTR retries the read.
        const ssize_t k = ::read(fd, buffer, sizeof buffer);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) ok = refuse(why, "cannot be read");
        if (k <= 0) break;
        bytes.append(buffer, std::size_t(k));
        // Stops once past maxBytes, so an endless file costs at most one buffer beyond the bound.
        if (bytes.size() > maxBytes) ok = refuse(why, "larger than 4 MiB");
    }
    close(fd);
    if (!ok) return std::nullopt;
    return parse(bytes, why);
}

// upper_bound finds the first key greater than key, and the entry before it is the last equal one.
// With keys a, b, b, c, searching b lands on c, and the entry before it is the second b.
const Catalog::Entry* Catalog::entry(std::string_view key) const {
    // The last of equal keys, as a later entry replaces an earlier one.
    const auto it =
        std::upper_bound(entries_.begin(), entries_.end(), key,
                         [&](std::string_view k, const Entry& e) { return k < keyOf(e); });
    if (it == entries_.begin() || keyOf(*(it - 1)) != key) return nullptr;
    return &*(it - 1);
}

std::optional<std::string_view> Catalog::find(std::string_view msgid) const {
    const Entry* e = entry(msgid);
    if (!e) return std::nullopt;
    const std::string_view text = textOf(*e);
    // Only the first form counts; an empty translation is treated as none, so the caller falls
    // back.
    const std::string_view first = text.substr(0, text.find('\0'));
    if (first.empty()) return std::nullopt;
    return first;
}

// With index 2, "x\0y\0z" skips two NULs and gives "z". A translation with fewer forms gives
// nullopt.
std::optional<std::string_view> Catalog::find(std::string_view singular, unsigned long n) const {
    const Entry* e = entry(singular);
    if (!e) return std::nullopt;
    std::string_view text = textOf(*e);
    // Forms are counted off one at a time: at most count() of them are ever
    // looked at, however many NULs the translation holds.
    for (unsigned long i = plural_.index(n); i > 0; --i) {
        const std::size_t nul = text.find('\0');
        if (nul == std::string_view::npos) return std::nullopt;
        text.remove_prefix(nul + 1);
    }
    const std::string_view form = text.substr(0, text.find('\0'));
    if (form.empty()) return std::nullopt;
    return form;
}

} // namespace i18n
