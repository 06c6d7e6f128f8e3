/*
 * Tests how the program picks its language. preferredLanguages builds an ordered list from an
 * environment lookup that is passed in as a function. choose takes the first list entry for which
 * a catalogue exists. catalogNames expands a locale into catalogue names, from specific to
 * general. fill substitutes numbered placeholders. Every test but the last reads its environment
 * from a map, so the real environment is touched only where the tests check that german() and
 * i18n::tr keep their first answer.
 */
#include "model/lang.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// One environment and what it must produce: env holds only the variables that are set, languages
// is the list preferredLanguages must return, and german says whether a German catalogue is then
// chosen.
struct EnvCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> languages;
    bool german;
};

class LanguageFromEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(LanguageFromEnvironment, FollowsGettextOrder) {
    const auto& c = GetParam();
    // A variable missing from the map reads as nullptr, the way getenv reports an unset variable;
    // the pointer stays valid because it points into the case's own map.
    auto env = [&](const char* name) -> const char* {
        auto it = c.env.find(name);
        return it == c.env.end() ? nullptr : it->second.c_str();
    };
    const auto list = lang::preferredLanguages(env);
    EXPECT_EQ(list, c.languages);
    // With catalogues for German only, as the program ships.
    const auto chosen = lang::choose(list, [](const std::string& n) { return n == "de"; });
    // With "de" as the only catalogue, any choice at all means German;
    // LanguageWithoutCatalogueIsPassedOver shows "fr" being skipped until "de" is found.
    EXPECT_EQ(chosen.has_value(), c.german);
}

// The cases fix this order: the locale comes from LC_ALL, else LC_MESSAGES, else LANG, and empty
// values are skipped. LANGUAGE is put in front only when that locale is neither C nor POSIX;
// C.UTF-8 does not count as C. An English entry ends the search without a choice, so "fr:en_GB:de"
// gives no German.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageFromEnvironment,
    ::testing::Values(
        EnvCase{"GermanLang", {{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}, true},
        EnvCase{"LanguageListWins",
                {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en:de"}},
                {"en", "de", "de_DE.UTF-8"},
                false},
        EnvCase{"CLocaleIgnoresLanguage", {{"LANG", "C"}, {"LANGUAGE", "de"}}, {}, false},
        EnvCase{"PosixLocaleIgnoresLanguage", {{"LC_ALL", "POSIX"}, {"LANGUAGE", "de"}}, {}, false},
        EnvCase{"CUtf8IsNotC", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {"de", "C.UTF-8"}, true},
        EnvCase{"NothingSetIsC", {}, {}, false},
        EnvCase{
            "LcAllBeforeLcMessagesBeforeLang",
            {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
            {"fr_FR.UTF-8"},
            false},
        EnvCase{"EmptyValuesAreSkipped",
                {{"LC_ALL", ""}, {"LC_MESSAGES", "de_AT.UTF-8"}, {"LANGUAGE", "::"}},
                {"de_AT.UTF-8"},
                true},
        EnvCase{"LcMessagesCDisablesLanguage",
                {{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "C"}, {"LANGUAGE", "de"}},
                {},
                false},
        EnvCase{"EnglishWithGermanRegion", {{"LANG", "en_DE.UTF-8"}}, {"en_DE.UTF-8"}, false},
        EnvCase{"CatalogueNamesAreCaseSensitive",
                {{"LANG", "C.UTF-8"}, {"LANGUAGE", "De"}},
                {"De", "C.UTF-8"},
                false},
        EnvCase{"LanguageWithoutCatalogueIsPassedOver",
                {{"LANG", "C.UTF-8"}, {"LANGUAGE", "fr:de"}},
                {"fr", "de", "C.UTF-8"},
                true},
        EnvCase{"EnglishBeforeGermanWins",
                {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:en_GB:de"}},
                {"fr", "en_GB", "de", "de_DE.UTF-8"},
                false}),
    [](const auto& info) { return info.param.name; });

// A codeset after "." is dropped and an "@" modifier is kept, first with the territory and then
// without it. For example, de_AT.UTF-8@euro gives de_AT@euro, de_AT, de@euro and de.
TEST(Language, CatalogueNamesGoFromSpecificToGeneral) {
    EXPECT_EQ(lang::catalogNames("de_AT.UTF-8@euro"),
              (std::vector<std::string>{"de_AT@euro", "de_AT", "de@euro", "de"}));
    EXPECT_EQ(lang::catalogNames("pt_BR"), (std::vector<std::string>{"pt_BR", "pt"}));
    EXPECT_EQ(lang::catalogNames("de"), (std::vector<std::string>{"de"}));
    // Names end up in a path: nothing that leaves the locale folder.
    EXPECT_EQ(lang::catalogNames("../../etc"), (std::vector<std::string>{}));
    // A slash anywhere rejects the whole name, not just the part after it.
    EXPECT_EQ(lang::catalogNames("de/x"), (std::vector<std::string>{}));
}

// Each entry's catalogue names are tried from specific to general, so pt_BR.UTF-8 stops at pt_BR,
// pt_PT.UTF-8 falls back to pt, and C offers nothing.
TEST(Language, MostSpecificCatalogueIsChosen) {
    const auto has = [](const std::string& n) { return n == "pt" || n == "pt_BR"; };
    EXPECT_EQ(lang::choose({"pt_BR.UTF-8"}, has), "pt_BR");
    EXPECT_EQ(lang::choose({"pt_PT.UTF-8"}, has), "pt");
    EXPECT_EQ(lang::choose({"C.UTF-8"}, has), std::nullopt);
}

TEST(Language, FillReplacesNumberedPlaces) {
    EXPECT_EQ(i18n::fill("%1 of %2", {"a", "b"}), "a of b");
    // Arguments are taken by their number, not by the order in which they appear.
    EXPECT_EQ(i18n::fill("%2 %1", {"a", "b"}), "b a");
    // %% gives one literal %, and a number with no argument (%3 when there is only one argument)
    // stays as written.
    EXPECT_EQ(i18n::fill("100%% %1 %3", {"x"}), "100% x %3");
    EXPECT_EQ(i18n::fill("%", {}), "%");
}

// The environment is switched to whichever language the first call did not pick, so the second
// call can agree only if the first result is kept.
TEST(Language, FlagIsComputedOnceAndSelectsText) {
    const bool first = german();
    // A change of the environment while running does not change the language.
    setenv("LANGUAGE", first ? "en" : "de", 1);
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_EQ(german(), first);
    // German comes from the catalogue the build compiled from po/de.po.
    EXPECT_EQ(i18n::tr("No data device detected"),
              first ? "Kein Datengerät erkannt" : "No data device detected");
}

} // namespace
