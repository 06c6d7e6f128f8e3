#include "model/catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::string_view_literals;

// A .mo file as msgfmt lays it out: header, the two tables, then the strings.
std::string mo(std::vector<std::pair<std::string, std::string>> entries, bool bigEndian = false) {
    std::string out;
    auto word = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out += static_cast<char>((v >> shift) & 0xff);
        }
    };
    const auto n = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t originals = 28, translations = 28 + 8 * n;
    std::uint32_t at = 28 + 16 * n;
    word(0x950412de);
    word(0);
    word(n);
    word(originals);
    word(translations);
    word(0);
    word(0);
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
        word(len), word(off);
    for (auto [len, off] : texts)
        word(len), word(off);
    return out + strings;
}

const std::string russianHeader =
    "Content-Type: text/plain; charset=UTF-8\n"
    "Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
    "(n%100<10 || n%100>=20) ? 1 : 2);\n";

TEST(Catalog, FindsTranslationsInBothByteOrders) {
    for (bool big : {false, true}) {
        const auto c = i18n::Catalog::parse(mo({{"", "Plural-Forms: nplurals=2; plural=n>1;\n"},
                                                {"Display", "Écran"},
                                                {"Untranslated", ""}},
                                               big));
        ASSERT_TRUE(c) << big;
        ASSERT_TRUE(c->find("Display"));
        EXPECT_EQ(*c->find("Display"), "Écran");
        EXPECT_EQ(c->find("Untranslated"), nullptr); // an empty msgstr is no translation
        EXPECT_EQ(c->find("Missing"), nullptr);
        EXPECT_EQ(c->plural().index(1), 0u);
        EXPECT_EQ(c->plural().index(0), 0u); // French: 0 is singular
        EXPECT_EQ(c->plural().index(2), 1u);
    }
}

TEST(Catalog, PluralEntriesFollowTheHeadersRule) {
    const auto c = i18n::Catalog::parse(
        mo({{"", russianHeader},
            {std::string("%1 port\0%1 ports"sv), std::string("%1 порт\0%1 порта\0%1 портов"sv)}}));
    ASSERT_TRUE(c);
    struct Case {
        unsigned long n;
        const char* form;
    };
    for (const Case& k : {Case{1, "%1 порт"}, Case{21, "%1 порт"}, Case{3, "%1 порта"},
                          Case{11, "%1 портов"}, Case{25, "%1 портов"}, Case{112, "%1 портов"}}) {
        const std::string* t = c->find("%1 port", k.n);
        ASSERT_TRUE(t) << k.n;
        EXPECT_EQ(*t, k.form) << k.n;
    }
}

TEST(Catalog, BrokenFilesAreRefusedWhole) {
    const std::string good = mo({{"a", "b"}});
    std::string badOffset = good;
    badOffset[28 + 8 + 4] = '\x7f'; // the translation table's first offset far past the end
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"truncated header", good.substr(0, 20)},
        {"truncated strings", good.substr(0, good.size() - 3)},
        {"bad magic", std::string("\x12\x34\x56\x78") + good.substr(4)},
        {"string beyond the end", badOffset},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(i18n::Catalog::parse(bytes)) << name;
    EXPECT_FALSE(i18n::Catalog::load("/nonexistent/plugscope.mo"));
}

TEST(PluralRule, ParsesAndEvaluatesCExpressions) {
    struct Case {
        const char* expression;
        unsigned long count;
        std::vector<std::pair<unsigned long, unsigned long>> values; // n -> index
    };
    const std::vector<Case> cases{
        {"0", 1, {{0, 0}, {1, 0}, {7, 0}}},
        {"n != 1", 2, {{0, 1}, {1, 0}, {2, 1}}},
        {"(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", 3, {{1, 0}, {3, 1}, {5, 2}}},
        {"n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5",
         6,
         {{0, 0}, {1, 1}, {2, 2}, {105, 3}, {111, 4}, {100, 5}}},
        {"!(n - 1)", 2, {{1, 1}, {2, 0}}},
        {"n / 0 + n % 0", 2, {{5, 0}}}, // division by zero is 0, never a trap
        {"n * 3", 2, {{1, 0}}},         // an index past the forms falls back to the first
    };
    for (const auto& c : cases) {
        const auto rule = i18n::PluralRule::parse(c.expression, c.count);
        ASSERT_TRUE(rule) << c.expression;
        for (auto [n, index] : c.values)
            EXPECT_EQ(rule->index(n), index) << c.expression << " n=" << n;
    }
    for (const char* bad : {"", "n +", "(n", "n ? 1", "x", "n == == 1", "n 1"})
        EXPECT_FALSE(i18n::PluralRule::parse(bad, 2)) << bad;
    EXPECT_FALSE(
        i18n::PluralRule::parse(std::string(10000, '(') + "n" + std::string(10000, ')'), 2));
    EXPECT_FALSE(i18n::PluralRule::parse(std::string(10000, '!') + "n", 2));
    EXPECT_FALSE(i18n::PluralRule::fromHeader("Content-Type: text/plain\n"));
}

} // namespace
