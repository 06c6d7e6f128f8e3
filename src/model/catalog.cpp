#include "model/catalog.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace i18n {

// ---------------------------------------------------------------------------
// Plural expressions

struct PluralRule::Node {
    enum Kind { Number, N, Not, Binary, Choice } kind = Number;
    unsigned long value = 0;
    std::string op;
    std::shared_ptr<const Node> a, b, c;
};

namespace {

using NodePtr = std::shared_ptr<const PluralRule::Node>;
using Node = PluralRule::Node;

// Recursive descent over the C operator precedence levels gettext allows.
// Nesting is bounded, so a hostile header cannot exhaust the stack.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    NodePtr parseAll() {
        NodePtr e = ternary();
        skip();
        if (!e || pos_ != s_.size()) return nullptr;
        return e;
    }

private:
    static constexpr int maxDepth = 64;

    void skip() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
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
    static NodePtr binary(std::string op, NodePtr a, NodePtr b) {
        if (!a || !b) return nullptr;
        auto n = std::make_shared<Node>();
        n->kind = Node::Binary;
        n->op = std::move(op);
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    NodePtr ternary() {
        if (++depth_ > maxDepth) return nullptr;
        NodePtr cond = level(0);
        NodePtr out = cond;
        if (cond && eat("?")) {
            NodePtr yes = ternary();
            if (!yes || !eat(":")) return nullptr;
            NodePtr no = ternary();
            if (!no) return nullptr;
            auto n = std::make_shared<Node>();
            n->kind = Node::Choice;
            n->a = cond;
            n->b = yes;
            n->c = no;
            out = n;
        }
        --depth_;
        return out;
    }

    // Binary levels, loosest first.
    NodePtr level(std::size_t i) {
        static const std::vector<std::vector<std::string_view>> levels{
            {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
        if (i == levels.size()) return unary();
        NodePtr left = level(i + 1);
        while (left) {
            bool matched = false;
            for (std::string_view op : levels[i]) {
                if (eat(op)) {
                    left = binary(std::string(op), left, level(i + 1));
                    matched = true;
                    break;
                }
            }
            if (!matched) break;
        }
        return left;
    }

    NodePtr unary() {
        if (++depth_ > maxDepth) return nullptr;
        NodePtr out;
        if (eat("!")) {
            NodePtr operand = unary();
            if (operand) {
                auto n = std::make_shared<Node>();
                n->kind = Node::Not;
                n->a = operand;
                out = n;
            }
        } else {
            out = primary();
        }
        --depth_;
        return out;
    }

    NodePtr primary() {
        skip();
        if (eat("(")) {
            NodePtr e = ternary();
            if (!e || !eat(")")) return nullptr;
            return e;
        }
        if (pos_ < s_.size() && s_[pos_] == 'n') {
            ++pos_;
            auto n = std::make_shared<Node>();
            n->kind = Node::N;
            return n;
        }
        if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            unsigned long v = 0;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
                if (v > 100000000UL) return nullptr; // no rule needs numbers this large
                v = v * 10 + static_cast<unsigned long>(s_[pos_] - '0');
                ++pos_;
            }
            auto n = std::make_shared<Node>();
            n->value = v;
            return n;
        }
        return nullptr;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

unsigned long evaluate(const Node& node, unsigned long n) {
    switch (node.kind) {
    case Node::Number:
        return node.value;
    case Node::N:
        return n;
    case Node::Not:
        return evaluate(*node.a, n) == 0;
    case Node::Choice:
        return evaluate(*node.a, n) ? evaluate(*node.b, n) : evaluate(*node.c, n);
    case Node::Binary:
        break;
    }
    const std::string& op = node.op;
    const unsigned long a = evaluate(*node.a, n);
    // || and && do not evaluate their right side when the left decides.
    if (op == "||") return a || evaluate(*node.b, n);
    if (op == "&&") return a && evaluate(*node.b, n);
    const unsigned long b = evaluate(*node.b, n);
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "/") return b ? a / b : 0;
    if (op == "%") return b ? a % b : 0;
    return 0;
}

} // namespace

PluralRule::PluralRule() : root_(Parser("n != 1").parseAll()) {}

std::optional<PluralRule> PluralRule::parse(std::string_view expression, unsigned long count) {
    if (count == 0 || count > 100) return std::nullopt;
    NodePtr root = Parser(expression).parseAll();
    if (!root) return std::nullopt;
    PluralRule rule;
    rule.root_ = std::move(root);
    rule.count_ = count;
    return rule;
}

std::optional<PluralRule> PluralRule::fromHeader(std::string_view header) {
    const std::size_t line = header.find("Plural-Forms:");
    if (line == std::string_view::npos) return std::nullopt;
    std::string_view rest = header.substr(line);
    rest = rest.substr(0, rest.find('\n'));
    const std::size_t np = rest.find("nplurals=");
    const std::size_t pl = rest.find("plural=", np == std::string_view::npos ? 0 : np + 9);
    if (np == std::string_view::npos || pl == std::string_view::npos) return std::nullopt;
    unsigned long count = 0;
    for (std::size_t i = np + 9; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        count = count * 10 + static_cast<unsigned long>(rest[i] - '0');
        if (count > 100) return std::nullopt;
    }
    std::string_view expression = rest.substr(pl + 7);
    expression = expression.substr(0, expression.find(';'));
    return parse(expression, count);
}

unsigned long PluralRule::index(unsigned long n) const {
    const unsigned long i = root_ ? evaluate(*root_, n) : (n != 1);
    return i < count_ ? i : 0;
}

// ---------------------------------------------------------------------------
// .mo files

namespace {

class Reader {
public:
    Reader(std::string_view bytes, bool swap) : bytes_(bytes), swap_(swap) {}

    std::optional<std::uint32_t> word(std::size_t at) const {
        if (at > bytes_.size() || bytes_.size() - at < 4) return std::nullopt;
        std::uint32_t v;
        std::memcpy(&v, bytes_.data() + at, 4);
        return swap_ ? __builtin_bswap32(v) : v;
    }
    // The string the table entry at `at` describes (length, offset).
    std::optional<std::string_view> string(std::size_t at) const {
        const auto length = word(at);
        const auto offset = word(at + 4);
        if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset < *length)
            return std::nullopt;
        return bytes_.substr(*offset, *length);
    }

private:
    std::string_view bytes_;
    bool swap_;
};

std::vector<std::string> splitAtNul(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = s.find('\0', start);
        out.emplace_back(s.substr(start, end == std::string_view::npos ? s.npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

} // namespace

std::optional<Catalog> Catalog::parse(std::string_view bytes) {
    if (bytes.size() < 28) return std::nullopt;
    std::uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    bool swap;
    if (magic == 0x950412deU)
        swap = false;
    else if (magic == 0xde120495U)
        swap = true;
    else
        return std::nullopt;
    const Reader r(bytes, swap);
    const auto revision = r.word(4);
    const auto count = r.word(8);
    const auto originals = r.word(12);
    const auto translations = r.word(16);
    if (!revision || (*revision >> 16) > 1 || !count || !originals || !translations)
        return std::nullopt;
    if (*count > bytes.size() / 16) return std::nullopt; // two 8-byte entries each

    Catalog catalog;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto id = r.string(*originals + std::size_t(i) * 8);
        const auto text = r.string(*translations + std::size_t(i) * 8);
        if (!id || !text) return std::nullopt;
        // A plural entry's msgid is "singular\0plural"; it is found by its singular.
        const std::string key(id->substr(0, id->find('\0')));
        if (key.empty()) {
            if (auto rule = PluralRule::fromHeader(*text)) catalog.plural_ = *rule;
            continue;
        }
        catalog.entries_[key] = splitAtNul(*text);
    }
    return catalog;
}

std::optional<Catalog> Catalog::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Catalogues are small; anything far larger is not one of ours.
    constexpr std::size_t limit = 16 << 20;
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > limit) return std::nullopt;
    }
    return parse(bytes);
}

const std::string* Catalog::find(std::string_view msgid) const {
    const auto it = entries_.find(msgid);
    if (it == entries_.end() || it->second.empty() || it->second.front().empty()) return nullptr;
    return &it->second.front();
}

const std::string* Catalog::find(std::string_view singular, unsigned long n) const {
    const auto it = entries_.find(singular);
    if (it == entries_.end()) return nullptr;
    const std::size_t i = plural_.index(n);
    if (i >= it->second.size() || it->second[i].empty()) return nullptr;
    return &it->second[i];
}

} // namespace i18n
