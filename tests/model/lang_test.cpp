#include "model/lang.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

struct EnvCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> languages;
    bool german;
};

class LanguageFromEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(LanguageFromEnvironment, FollowsGettextOrder) {
    const auto& c = GetParam();
    auto env = [&](const char* name) -> const char* {
        auto it = c.env.find(name);
        return it == c.env.end() ? nullptr : it->second.c_str();
    };
    const auto list = lang::preferredLanguages(env);
    EXPECT_EQ(list, c.languages);
    EXPECT_EQ(lang::germanFirst(list), c.german);
}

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
        EnvCase{"CapitalDeIsNotGerman",
                {{"LANG", "C.UTF-8"}, {"LANGUAGE", "De"}},
                {"De", "C.UTF-8"},
                false},
        EnvCase{"AnyDePrefixCounts",
                {{"LANG", "C.UTF-8"}, {"LANGUAGE", "dexx:en"}},
                {"dexx", "en", "C.UTF-8"},
                true}),
    [](const auto& info) { return info.param.name; });

TEST(Language, FlagIsComputedOnceAndSelectsText) {
    const bool first = german();
    // A change of the environment while running does not change the language.
    setenv("LANGUAGE", first ? "en" : "de", 1);
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_EQ(german(), first);
    EXPECT_EQ(L("frei", "empty"), first ? "frei" : "empty");
}

} // namespace
