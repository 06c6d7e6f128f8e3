/*
 * Checks the reader for gettext .mo catalogues. motest::mo builds catalogue bytes from
 * msgid/msgstr pairs, and Catalog::parse turns them into a catalogue whose find() returns a
 * translation. The plural form is picked by a PluralRule parsed from the Plural-Forms line of the
 * header entry, the one with the empty msgid. Damaged or oversized input must be refused whole,
 * with parse and load reporting the reason through an optional string pointer. Cases that could
 * overflow the stack or block run in EXPECT_EXIT children, which exit with the number of cases
 * that went wrong, so 0 passes.
 */
#include "model/catalog.h"

#include "model/mo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_view_literals;

using motest::mo;

// The rule has three forms: 0 when n ends in 1 but not 11, 1 when it ends in 2 to 4 outside 12 to
// 14, else 2. So 21 gives 0, 3 gives 1, 11 and 25 give 2, and 112 gives 2 because 112 % 100 = 12
// is in the teens.
const std::string russianHeader =
    "Content-Type: text/plain; charset=UTF-8\n"
    "Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
    "(n%100<10 || n%100>=20) ? 1 : 2);\n";

// The same three entries are built in each byte order, with mo's second argument choosing
// big-endian, and must read identically. The first entry, with the empty msgid, is the header that
// supplies n>1 as the rule.
TEST(Catalog, FindsTranslationsInBothByteOrders) {
    for (bool big : {false, true}) {
        const auto c = i18n::Catalog::parse(mo({{"", "Plural-Forms: nplurals=2; plural=n>1;\n"},
                                                {"Display", "Écran"},
                                                {"Untranslated", ""}},
                                               big));
        ASSERT_TRUE(c) << big;
        ASSERT_TRUE(c->find("Display"));
        EXPECT_EQ(*c->find("Display"), "Écran");
        EXPECT_FALSE(c->find("Untranslated")); // an empty msgstr is no translation
        EXPECT_FALSE(c->find("Missing"));
        // The rule n>1 maps 0 and 1 to index 0 and 2 to index 1.
        EXPECT_EQ(c->plural().index(1), 0u);
        EXPECT_EQ(c->plural().index(0), 0u); // French: 0 is singular
        EXPECT_EQ(c->plural().index(2), 1u);
    }
}

// A plural entry stores its forms joined by NUL bytes, and the sv literals keep the embedded NULs
// that a plain string literal would cut off. find takes the singular msgid and n, and returns the
// translation's form chosen by the header rule.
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
        const auto t = c->find("%1 port", k.n);
        ASSERT_TRUE(t) << k.n;
        EXPECT_EQ(*t, k.form) << k.n;
    }
}

// Each case is a damaged form of a valid one-entry file and must yield no catalogue at all rather
// than a partial one.
TEST(Catalog, BrokenFilesAreRefusedWhole) {
    const std::string good = mo({{"a", "b"}});
    std::string badOffset = good;
    // 28 is the header's seven 32-bit words, 8 is one entry of the original-string table, and 4 is
    // the length field of the first translation entry. So this byte lands in that entry's offset.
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
    // A file that does not exist gives no catalogue either.
    EXPECT_FALSE(i18n::Catalog::load("/nonexistent/plugscope.mo"));
}

// Each case holds a C expression, its number of forms, and pairs of n with the expected index.
TEST(PluralRule, ParsesAndEvaluatesCExpressions) {
    struct Case {
        const char* expression;
        unsigned long count;
        std::vector<std::pair<unsigned long, unsigned long>> values; // n -> index
    };
    // In the six-form rule, 105 % 100 = 5 lies in 3..10 and gives 3, 111 % 100 = 11 gives 4, and
    // 100 % 100 = 0 fails every test and gives 5. The rule "!(n - 1)" is 1 only for n = 1.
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
    // Each of these is malformed and must give no rule: nothing at all, a missing operand, an
    // unclosed parenthesis, ? without :, a name other than n, a doubled operator, and two operands
    // side by side.
    for (const char* bad : {"", "n +", "(n", "n ? 1", "x", "n == == 1", "n 1"})
        EXPECT_FALSE(i18n::PluralRule::parse(bad, 2)) << bad;
    // Ten thousand nested parentheses, and below ten thousand stacked !, must be refused rather
    // than parsed.
    EXPECT_FALSE(
        i18n::PluralRule::parse(std::string(10000, '(') + "n" + std::string(10000, ')'), 2));
    EXPECT_FALSE(i18n::PluralRule::parse(std::string(10000, '!') + "n", 2));
    // A header with no Plural-Forms line yields no rule.
    EXPECT_FALSE(i18n::PluralRule::fromHeader("Content-Type: text/plain\n"));
}

// Flat chains are as deep as they are long once parsed into a tree; each
// is refused before it is built. In a child process: a stack overflow there
// (in the evaluator or the destructor) fails the test instead of ending it.
TEST(PluralRule, FlatChainsAreRefusedWithoutRecursion) {
    using motest::chain;
    // chain(k, op) joins k copies of n with op, as the count given below for chain(200, "*") bears
    // out. The last case is a short valid chain padded with 1000 spaces, refused for the length of
    // its text rather than its node count.
    const std::vector<std::pair<const char*, std::string>> hostile{
        {"n+n 200 000", chain(200000, "+")},   {"n+n 500 000", chain(500000, "+")},
        {"n||n 200 000", chain(200000, "||")}, {"n&&n 200 000", chain(200000, "&&")},
        {"n%n 200 000", chain(200000, "%")},   {"too long", chain(2, "+") + std::string(1000, ' ')},
    };
    // The child parses each rule, evaluates any it accepts at n = 7 and prints its name. It exits
    // with the number accepted, so only exit code 0, with every rule refused and no crash, passes.
    // The empty pattern matches any stderr.
    EXPECT_EXIT(
        {
            int accepted = 0;
            for (const auto& [name, rule] : hostile) {
                if (auto r = i18n::PluralRule::parse(rule, 2)) {
                    std::fprintf(stderr, "accepted: %s\n", name);
                    (void)r->index(7);
                    ++accepted;
                }
            }
            std::exit(accepted);
        },
        ::testing::ExitedWithCode(0), "");
    // The bound lies past every real rule: 200 n's and 199 *'s are 399 nodes.
    const auto longest = i18n::PluralRule::parse(chain(200, "*"), 2);
    ASSERT_TRUE(longest);
    // For the product of 200 n's, 0 gives 0 and 1 gives 1, the indices of the two forms.
    EXPECT_EQ(longest->index(0), 0u);
    EXPECT_EQ(longest->index(1), 1u);
    // With 201 n's the chain has 401 nodes and must be refused, so the limit lies between 399 and
    // 401 nodes.
    EXPECT_FALSE(i18n::PluralRule::parse(chain(201, "*"), 2));
}

// Each could once take the program down or hold it for seconds; each is
// refused whole, quickly, saying why. In a child process, as above.
TEST(Catalog, HostileCataloguesAreRefusedWithinBounds) {
    // Each case pairs input bytes with the exact reason parse must give. A case goes wrong if it
    // is accepted or refused for any other reason.
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // 10 << 20 is 10 MiB of 'x'; the bytes are built outside the vector and moved in.
    std::string swollen = motest::moShared(380000, std::string(10 << 20, 'x'));
    // The reasons name the limits: 4 MiB for the whole file, 64 KiB for any one text, and 65536
    // entries. The 60000 keys that point at one 60 KB text are refused as overlapping, even though
    // that text alone fits under 64 KiB.
    const std::vector<Case> cases{
        {"380 000 entries sharing one 10 MB translation", std::move(swollen), "larger than 4 MiB"},
        {"100 keys on one 1 MB run of NULs", motest::moShared(100, std::string(1 << 20, '\0')),
         "a text longer than 64 KiB"},
        {"60 000 keys sharing one 60 KB translation",
         motest::moShared(60000, std::string(60000, 'x')), "damaged: texts overlap"},
        {"70 000 entries", motest::moShared(70000, "x"), "more than 65536 entries"},
        {"a 70 KB translation", mo({{"a", std::string(70000, 'x')}}), "a text longer than 64 KiB"},
        {"a 70 KB msgid", mo({{std::string(70000, 'x'), "a"}}), "a text longer than 64 KiB"},
    };
    EXPECT_EXIT(
        {
            int wrong = 0;
            for (const auto& c : cases) {
                std::string why;
                const auto catalog = i18n::Catalog::parse(c.bytes, &why);
                // A catalogue that comes back, or a reason that differs in any character, counts
                // one failure and is named on stderr.
                if (catalog || why != c.why) {
                    std::fprintf(stderr, "%s: %s\n", c.name, catalog ? "accepted" : why.c_str());
                    ++wrong;
                }
            }
            std::exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

// A rule out of bounds costs the rule, not the catalogue: n != 1 stands in,
// and the catalogue says so once.
TEST(Catalog, PluralRuleOutOfBoundsFallsBackToNNotOne) {
    // A sum of 20000 n's is far beyond the node limit, so the rule is replaced by n != 1. Then n =
    // 1 picks form 0, and 2 and 0 pick form 1. note() holds a nonempty text, while the sound rule
    // below leaves it empty.
    const auto c = i18n::Catalog::parse(
        mo({{"", motest::pluralHeader(motest::chain(20000, "+"))},
            {std::string("%1 port\0%1 ports"sv), std::string("%1 Port\0%1 Ports"sv)}}));
    ASSERT_TRUE(c);
    EXPECT_NE(c->note(), "");
    EXPECT_EQ(c->find("%1 port", 1), "%1 Port");
    EXPECT_EQ(c->find("%1 port", 2), "%1 Ports");
    EXPECT_EQ(c->find("%1 port", 0), "%1 Ports");
    const auto sound = i18n::Catalog::parse(mo({{"", russianHeader}}));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->note(), "");
}

// Only a regular file is read, and opening never waits: a FIFO in the
// catalogue's place once blocked the program for good.
TEST(Catalog, LoadReadsOnlyRegularFilesWithoutBlocking) {
    // mkdtemp fills in XXXXXX in place, which works because data() on a std::string gives a
    // writable buffer.
    std::string dir = (std::filesystem::temp_directory_path() / "plugscope-mo-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    const std::string fifo = dir + "/fifo.mo", folder = dir + "/folder.mo", big = dir + "/big.mo",
                      good = dir + "/good.mo", device = dir + "/zero.mo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    // The link leads to a character device, whose reading would never end; it must be refused as
    // not a regular file.
    std::filesystem::create_symlink("/dev/zero", device);
    // One byte past maxBytes, so the size limit is hit at its very edge.
    std::ofstream(big, std::ios::binary) << std::string(i18n::Catalog::maxBytes + 1, '\0');
    std::ofstream(good, std::ios::binary) << mo({{"Display", "Anzeige"}});
    struct Case {
        std::string path;
        bool loads;
        const char* why;
    };
    // A missing file must give no catalogue and an empty reason, unlike the refused kinds; the
    // good file also gives an empty reason.
    const std::vector<Case> cases{
        {fifo, false, "not a regular file"},   {folder, false, "not a regular file"},
        {device, false, "not a regular file"}, {big, false, "larger than 4 MiB"},
        {dir + "/missing.mo", false, ""},      {good, true, ""},
    };
    EXPECT_EXIT(
        {
            alarm(10); // a blocked open ends the child, and the test fails
            int wrong = 0;
            for (const auto& c : cases) {
                // why starts as "unset", so a case expecting an empty reason passes only if load
                // itself clears it.
                std::string why = "unset";
                const auto catalog = i18n::Catalog::load(c.path, &why);
                if (bool(catalog) != c.loads || why != c.why) {
                    std::fprintf(stderr, "%s: %s\n", c.path.c_str(), why.c_str());
                    ++wrong;
                }
            }
            std::exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
    // The child only read the files, so the parent removes the folder and all it holds.
    std::filesystem::remove_all(dir);
}

} // namespace
