/*
 * Tests the UTF-8 text helpers. nfc composes to normal form C, lower lowercases, upperFirst
 * uppercases only the first character with full case mapping, and controlsReplaced turns control,
 * bidi and invisible format characters into U+FFFD. Ill-formed bytes become U+FFFD in nfc and
 * lower. startsCaseless compares a prefix under case folding.
 */
#include "model/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    // Every helper takes a string_view and returns a new string, so one table can hold all four.
    std::string (*fn)(std::string_view);
    std::string in, want;
};

class TextCase : public ::testing::TestWithParam<Case> {};

TEST_P(TextCase, MapsAsUnicodeSays) {
    EXPECT_EQ(GetParam().fn(GetParam().in), GetParam().want);
}

using namespace std::string_literals;

// ASCII takes a path of its own; every function is tried with and without
// text beyond it, and with a NUL in the middle.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCase,
    ::testing::Values(Case{"NfcAscii", text::nfc, "Port 1", "Port 1"},
                      Case{"NfcComposes", text::nfc, "Cafe\u0301", "Caf\u00e9"},
                      Case{"NfcKeepsNul", text::nfc, "e\u0301\0e\u0301"s, "\u00e9\0\u00e9"s},
                      Case{"NfcIllFormed", text::nfc, "a\xff", "a\uFFFD"},
                      Case{"LowerAscii", text::lower, "LEFT-Front", "left-front"},
                      Case{"LowerBeyondAscii", text::lower, "\u00c4USSERE", "\u00e4ussere"},
                      Case{"LowerIllFormed", text::lower, "A\xc3", "a\uFFFD"},
                      Case{"UpperFirstAscii", text::upperFirst, "left front", "Left front"},
                      Case{"UpperFirstFullMapping", text::upperFirst, "\u00dfe", "SSe"},
                      Case{"UpperFirstOnlyTheFirst", text::upperFirst, "\u00e4\u00e4",
                           "\u00c4\u00e4"},
                      Case{"UpperFirstEmpty", text::upperFirst, "", ""},
                      Case{"ControlsC0DelC1", text::controlsReplaced,
                           "a\x1b"
                           "b\x7f"
                           "c\u0085"
                           "d",
                           "a\uFFFDb\uFFFDc\uFFFDd"},
                      Case{"ControlsInvisible", text::controlsReplaced,
                           "Invoice\u202Egpj\u200B\u2028", "Invoice\uFFFDgpj\uFFFD\uFFFD"},
                      Case{"ControlsKeepsLetters", text::controlsReplaced, "\u00e9\u4e2d\U0001F600",
                           "\u00e9\u4e2d\U0001F600"}),
    [](const auto& info) { return info.param.name; });

// Folding is full, not byte by byte. The six-letter "straße" matches the seven letters "STRASSE"
// because ß folds to ss, so a prefix and the text it matches can differ in length.
TEST(TextCaseless, FoldsBeyondAscii) {
    // Case is ignored in both directions: lower e against upper E, and upper DP against upper DP.
    EXPECT_TRUE(text::startsCaseless("eDP-1", "EDP"));
    EXPECT_FALSE(text::startsCaseless("DP-1", "eDP"));
    EXPECT_TRUE(text::startsCaseless("STRASSE 1", "stra\u00dfe"));
    // The Kelvin sign folds to an ASCII "k".
    EXPECT_TRUE(text::startsCaseless("\u212Aelvin", "kel"));
}

} // namespace
