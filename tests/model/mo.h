#pragma once
// .mo files for tests, laid out as msgfmt lays them out (header, the two
// tables, then the strings), and hostile variants whose table entries share
// one string.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace motest {

struct Table {
    std::string out;
    bool bigEndian = false;
    void word(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out += static_cast<char>((v >> shift) & 0xff);
        }
    }
    void header(std::uint32_t n) {
        word(0x950412de);
        word(0);
        word(n);
        word(28);         // originals
        word(28 + 8 * n); // translations
        word(0);
        word(0);
    }
};

inline std::string mo(const std::vector<std::pair<std::string, std::string>>& entries,
                      bool bigEndian = false) {
    Table t{{}, bigEndian};
    const auto n = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t at = 28 + 16 * n;
    t.header(n);
    std::string strings;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids, texts;
    for (const auto& [id, text] : entries) {
        ids.push_back({std::uint32_t(id.size()), at + std::uint32_t(strings.size())});
        strings += id + '\0';
    }
    for (const auto& [id, text] : entries) {
        texts.push_back({std::uint32_t(text.size()), at + std::uint32_t(strings.size())});
        strings += text + '\0';
    }
    for (auto [len, off] : ids)
        t.word(len), t.word(off);
    for (auto [len, off] : texts)
        t.word(len), t.word(off);
    return t.out + strings;
}

// `keys` distinct msgids ("k0", "k1", …) whose translations all point at one
// copy of `shared`: a small file that stands for keys × shared bytes.
inline std::string moShared(std::uint32_t keys, const std::string& shared) {
    Table t;
    t.header(keys);
    std::string strings;
    std::vector<std::uint32_t> idAt;
    const std::uint32_t at = 28 + 16 * keys;
    for (std::uint32_t i = 0; i < keys; ++i) {
        idAt.push_back(at + std::uint32_t(strings.size()));
        strings += "k" + std::to_string(i) + '\0';
    }
    const std::uint32_t sharedAt = at + std::uint32_t(strings.size());
    for (std::uint32_t i = 0; i < keys; ++i)
        t.word(std::uint32_t(("k" + std::to_string(i)).size())), t.word(idAt[i]);
    for (std::uint32_t i = 0; i < keys; ++i)
        t.word(std::uint32_t(shared.size())), t.word(sharedAt);
    return t.out + strings + shared + '\0';
}

// A plural rule of `terms` n's joined by `op` ("n+n+…+n").
inline std::string chain(std::size_t terms, const std::string& op) {
    std::string s = "n";
    s.reserve(terms * (op.size() + 1));
    for (std::size_t i = 1; i < terms; ++i)
        s += op + "n";
    return s;
}

inline std::string pluralHeader(const std::string& rule) {
    return "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=" + rule +
           ";\n";
}

} // namespace motest
