// The dump report: the pure writer, and the real program on the captured
// machines against their golden reports.

#include "hardware/tree.h"
#include "model/lang.h"
#include "report/dump.h"
#include "support/run_program.h"
#include "support/umockdev_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Picks the German or the English form of an expected text by german(), so each expectation
// matches the language the report under test is written in.
std::string L2(const char* de, const char* en) {
    return german() ? de : en;
}

// Builds a single screen with the given frame and name, with 0 as the second field of Screens, and
// builtInName(name) deciding the flag that makes a screen count as built-in.
geom::Screens screensAt(geom::Rect frame, const std::string& name = "HDMI-1") {
    return geom::Screens{{geom::Screen{name, frame, geom::builtInName(name)}}, 0};
}

// Makes a port with only a number, a location word and the active flag set; every other fact stays
// at its default, so a test adds only what it checks.
PortState port(std::int64_t number, std::string location, bool active = false) {
    PortState p(number);
    p.location = std::move(location);
    p.active = active;
    return p;
}

// Left edge, frame x -0.1: -0.1 + 2 = 1.9, which is printed as 1 and not 2.
TEST(DumpReport, MarkerCentreTruncatesTowardZero) {
    // Left edge marker centre = (minX + 2, minY + offset + 50).
    EXPECT_THAT(Dump::report({port(1, "left")}, screensAt({-0.1, 353.5, 1000, 800})),
                ::testing::StartsWith(L2("Links", "Left") + " 1,513 frei "));
    // An empty location is printed as "Port 1". Here x is -4.5 + 2 = -2.5, which becomes -2 and
    // not -3, so the value is truncated toward zero and not floored.
    EXPECT_THAT(Dump::report({port(1, "")}, screensAt({-4.5, -110, 1000, 800})),
                ::testing::StartsWith("Port 1 -2,10 frei "));
}

// With no ports, nothing is printed even when there is a screen. With no screens, the marker field
// of a port line is "-".
TEST(DumpReport, NoScreenNoPortsNoLines) {
    EXPECT_EQ(Dump::report({}, screensAt({0, 0, 1512, 982})), "");
    EXPECT_EQ(Dump::report({port(2, "right-back")}, {}),
              L2("Rechts hinten - frei - | Kein Datengerät erkannt | - | kein Chip\n",
                 "Right back - frei - | No data device detected | - | kein Chip\n"));
}

// The main screen comes first here, but the marker goes on the built-in eDP-1. Its right edge is
// 2560 + 1512 = 4072, and 4072 - 2 gives 4070. The y value of -160 is 200 below that screen's top
// of -360.
TEST(DumpReport, BuiltInScreenBeatsTheMainOne) {
    geom::Screens s{{geom::Screen{"HDMI-1", {0, 0, 2560, 1440}, false},
                     geom::Screen{"eDP-1", {2560, -360, 1512, 982}, true}},
                    0};
    EXPECT_THAT(Dump::report({port(1, "right-back")}, s), ::testing::HasSubstr(" 4070,-160 frei "));
}

// The full line is: place, marker, state and speed, then the detail, the verdict and the cable's
// speed and watts, with " | " between them. The words "aktiv", "frei" and "kein Chip" are expected
// in both languages.
TEST(DumpReport, ActivePortWithCableDevicesAndVerdict) {
    PortState p = port(1, "left-front", true);
    p.cable = Cable{"480 Mb/s", 480e6, 100};
    p.devices.push_back(Device{"Stick", 480e6, {"KINGSTON"}, 0x01100000});
    EXPECT_EQ(Dump::report({p}, screensAt({0, 0, 1512, 982})),
              L2("Links vorne 2,120 aktiv 480 Mb/s | KINGSTON · 100 GB ab 42 min | Das Kabel kann "
                 "nur USB 2 | "
                 "480 Mb/s 100W\n",
                 "Left front 2,120 aktiv 480 Mb/s | KINGSTON · 100 GB in about 42 min | This cable "
                 "is USB 2 only | "
                 "480 Mb/s 100W\n"));
}

// A label with a newline, or a product name with a terminal escape, must
// neither split the port's line nor reach the terminal.
TEST(DumpReport, ControlCharactersAndBadUtf8StayOnOneLine) {
    PortState p = port(1, "left", true);
    p.devices.push_back(Device{"Evil\x1b[2J\xff", 5e9, {}, 1});
    PortState q = port(2, "right", true);
    q.devices.push_back(Device{"Disk", 5e9, {"My\nLabel"}, 2});
    const std::string out = Dump::report({p, q}, {});
    // Two ports give exactly two newlines. A newline inside the label or the name would add a
    // third.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    // Only the ESC byte and the invalid 0xFF byte are replaced, each by U+FFFD (EF BF BD). The
    // printable "[2J" between them stays.
    EXPECT_THAT(out, ::testing::HasSubstr("| Evil\xEF\xBF\xBD[2J\xEF\xBF\xBD |"));
    EXPECT_THAT(out, ::testing::HasSubstr("| My\xEF\xBF\xBDLabel · 100 GB"));
}

// Bidirectional controls, line and paragraph separators and zero-width
// characters are shown as U+FFFD too: a name cannot read backwards
// ("gpj.exe") or hide part of itself on a terminal.
TEST(DumpReport, BidiSeparatorsAndZeroWidthAreReplaced) {
    // Each character is paired with its short name. The name goes to SCOPED_TRACE, so a failure
    // shows which character got through.
    const std::pair<const char*, const char*> table[] = {
        {"\u202A", "LRE"}, {"\u202B", "RLE"}, {"\u202C", "PDF"},  {"\u202D", "LRO"},
        {"\u202E", "RLO"}, {"\u2066", "LRI"}, {"\u2067", "RLI"},  {"\u2068", "FSI"},
        {"\u2069", "PDI"}, {"\u200E", "LRM"}, {"\u200F", "RLM"},  {"\u061C", "ALM"},
        {"\u2028", "LS"},  {"\u2029", "PS"},  {"\u200B", "ZWSP"}, {"\u200C", "ZWNJ"},
        {"\u200D", "ZWJ"}, {"\uFEFF", "BOM"}, {"\u2060", "WJ"},
    };
    for (const auto& [c, name] : table) {
        SCOPED_TRACE(name);
        PortState p = port(1, "left", true);
        // The character goes between "Invoice" and "gpj.exe" in a device name. It also goes
        // between "A" and "B" in a volume label, so both kinds of field are checked.
        p.devices.push_back(Device{std::string("Invoice") + c + "gpj.exe", 5e9, {}, 1});
        PortState q = port(2, "right", true);
        q.devices.push_back(Device{"Disk", 5e9, {std::string("A") + c + "B"}, 2});
        const std::string out = Dump::report({p, q}, {});
        // The character's whole UTF-8 sequence must be gone from the output, not just changed in
        // one of its bytes.
        EXPECT_EQ(out.find(c), std::string::npos);
        EXPECT_THAT(out, ::testing::HasSubstr("| Invoice\xEF\xBF\xBDgpj.exe |"));
        EXPECT_THAT(out, ::testing::HasSubstr("| A\xEF\xBF\xBD"
                                              "B · 100 GB"));
    }
    // Characters that merely look unusual stay.
    PortState p = port(1, "left", true);
    // A no-break space and a CJK character are printable. They must come through byte for byte and
    // not be replaced.
    p.devices.push_back(Device{"Ærø\u00A0Disk \u4E2D", 5e9, {}, 1});
    EXPECT_THAT(Dump::report({p}, {}), ::testing::HasSubstr("| Ærø\u00A0Disk \u4E2D |"));
}

// The file is read in binary mode, so the golden bytes are compared exactly. A file that cannot be
// opened gives an empty string, and the comparison then fails.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// emplace never replaces a key that is already there. So an entry the caller passes in env, such
// as PLUGSCOPE_ROOT or DISPLAY, wins over the defaults set below.
ProgramResult dump(const std::string& machine, const char* language,
                   std::map<std::string, std::optional<std::string>> env = {}) {
    env.emplace("PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/" + machine);
    env.emplace("DISPLAY", std::nullopt);
    env.emplace("WAYLAND_DISPLAY", std::nullopt);
    // LANGUAGE carries the language under test, and LANG is fixed to C.UTF-8. LC_ALL and
    // LC_MESSAGES are given as std::nullopt, like the display variables.
    env.emplace("LANGUAGE", language);
    env.emplace("LANG", "C.UTF-8");
    env.emplace("LC_ALL", std::nullopt);
    env.emplace("LC_MESSAGES", std::nullopt);
    return runProgram({PLUGSCOPE_BINARY, "--dump"}, env);
}

// A machine directory under the test data and a language code. Each pair names its golden file
// <data>/<machine>/dump.<language>.txt.
struct Golden {
    const char* machine;
    const char* language;
};

class Machines : public ::testing::TestWithParam<Golden> {};

// The exit status must be 0, and the whole standard output must equal the golden file.
TEST_P(Machines, MatchesTheGoldenReport) {
    const auto [machine, language] = GetParam();
    const auto r = dump(machine, language);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, readFile(std::string(PLUGSCOPE_TEST_DATA) + "/" + machine + "/dump." +
                              language + ".txt"));
}

// Every machine appears once with "en" and once with "de".
const Golden goldens[] = {
    {"ucsi-laptop", "en"},         {"ucsi-laptop", "de"},     {"emarked-usb2-stick", "en"},
    {"emarked-usb2-stick", "de"},  {"usb4-tbt4", "en"},       {"usb4-tbt4", "de"},
    {"charger-3a", "en"},          {"charger-3a", "de"},      {"hub-disks", "en"},
    {"hub-disks", "de"},           {"luks-disk", "en"},       {"luks-disk", "de"},
    {"charger-100w", "en"},        {"charger-100w", "de"},    {"charger-65w-no-chip", "en"},
    {"charger-65w-no-chip", "de"}, {"typec-3a-source", "en"}, {"typec-3a-source", "de"},
    {"monitor-edid", "en"},        {"monitor-edid", "de"},    {"monitor-no-edid", "en"},
    {"monitor-no-edid", "de"},     {"usb4-dock", "en"},       {"usb4-dock", "de"},
    {"bos-claims", "en"},          {"bos-claims", "de"},      {"bos-usb2-limits", "en"},
    {"bos-usb2-limits", "de"},     {"usb-no-class", "en"},    {"usb-no-class", "de"},
    {"usb-no-location", "en"},     {"usb-no-location", "de"}, {"usb-intel-split", "en"},
    {"usb-intel-split", "de"},     {"charger-140w", "en"},    {"charger-140w", "de"},
    {"port-abilities", "en"},      {"port-abilities", "de"},  {"display-usb2-cable", "en"},
    {"display-usb2-cable", "de"},  {"monitor-dark", "en"},    {"monitor-dark", "de"},
    {"charge-limit", "en"},        {"charge-limit", "de"},    {"charger-weak", "en"},
    {"charger-weak", "de"},        {"charger-strong", "en"},  {"charger-strong", "de"},
    {"dock-waiting", "en"},        {"dock-waiting", "de"},    {"usb-blocked", "en"},
    {"usb-blocked", "de"},         {"no-uas", "en"},          {"no-uas", "de"},
};

// Test names may not contain '-', so "usb4-tbt4" with "en" becomes "usb4_tbt4_en".
INSTANTIATE_TEST_SUITE_P(Dump, Machines, ::testing::ValuesIn(goldens), [](const auto& info) {
    std::string n = std::string(info.param.machine) + "_" + info.param.language;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});

// --verbose: each port's line, then what it can do on a line of its own.
TEST(DumpProgram, VerboseAddsWhatEachPortCanDo) {
    // The child gets the same language as german() picks in this process, so the fixed ability
    // lines below are chosen to match.
    const bool de = german();
    auto env = std::map<std::string, std::optional<std::string>>{};
    env.emplace("PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/port-abilities");
    env.emplace("DISPLAY", std::nullopt);
    env.emplace("WAYLAND_DISPLAY", std::nullopt);
    env.emplace("LANGUAGE", de ? "de" : "en");
    env.emplace("LANG", "C.UTF-8");
    env.emplace("LC_ALL", std::nullopt);
    env.emplace("LC_MESSAGES", std::nullopt);
    const auto r = runProgram({PLUGSCOPE_BINARY, "--dump", "--verbose"}, env);
    EXPECT_EQ(r.status, 0);
    const std::string golden = readFile(std::string(PLUGSCOPE_TEST_DATA) + "/port-abilities/dump." +
                                        (de ? "de" : "en") + ".txt");
    // The golden file is split into lines, and each line gets back the newline that getline
    // removed. The ability lines can then be placed between them.
    std::vector<std::string> lines;
    std::istringstream in(golden);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l + "\n");
    // The check stops here unless the golden file has exactly three lines, which keeps the
    // lines[0..2] indexing below in range.
    ASSERT_EQ(lines.size(), 3u);
    // Each ability line, indented by two spaces, follows its own port's line. The golden file
    // holds only the port lines.
    EXPECT_EQ(
        r.out,
        lines[0] +
            (de ? "  DisplayPort · Thunderbolt · USB4 · nimmt bis 100 W · gibt 15 W\n"
                : "  DisplayPort · Thunderbolt · USB4 · takes up to 100 W · gives 15 W\n") +
            lines[1] +
            (de ? "  der Kernel sagt nicht, was dieser Anschluss kann\n"
                : "  the kernel does not say what this port can do\n") +
            lines[2] +
            (de ? "  kein DisplayPort, kein Thunderbolt\n" : "  no DisplayPort, no Thunderbolt\n"));
}

// The real Chromebook recording, laid out as sysfs at test time; its golden
// reports sit in tests/data/chromebook-adl without the tree.
TEST(DumpProgram, RealChromebookMatchesItsGoldenReports) {
    // The recording is laid out as a tree under t.root(). If layOut returns false, the test is
    // skipped rather than failed.
    const std::string recording = std::string(PLUGSCOPE_REAL_DATA) + "/chromebook-adl.umockdev";
    Tree t;
    if (!umockdev::layOut(recording, t.root()))
        GTEST_SKIP() << "no Chromebook recording at " << recording << " (set PLUGSCOPE_REAL_DATA)";
    for (const char* language : {"en", "de"}) {
        // PLUGSCOPE_ROOT is passed in, so dump() keeps this tree instead of the chromebook-adl
        // data directory. The golden files still come from that directory.
        const auto r = dump("chromebook-adl", language, {{"PLUGSCOPE_ROOT", t.root()}});
        // Standard error is printed with a failure, to show why the program did not exit with 0.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, readFile(std::string(PLUGSCOPE_TEST_DATA) + "/chromebook-adl/dump." +
                                  language + ".txt"));
    }
}

TEST(DumpProgram, WhatFollowsADoubleDashIsNotRead) {
    // Everything after "--" is ignored. If "--json" were read, the output would not be a single
    // dump line ending in the cable field.
    const auto r = runProgram({PLUGSCOPE_BINARY, "--dump", "--", "extra", "--json"},
                              {{"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/charger-3a"},
                               {"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, ::testing::EndsWith("| 10 Gb/s (USB4: 20) 60W\n"));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST(DumpProgram, UnreachableDisplayMeansNoScreen) {
    // An X display that does not answer must give the same report as having no display at all.
    const auto r = dump("ucsi-laptop", "en", {{"DISPLAY", ":64999"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, readFile(std::string(PLUGSCOPE_TEST_DATA) + "/ucsi-laptop/dump.en.txt"));
}

// A real X server (Xvfb, 1512 x 982): the marker lands on its one screen.
TEST(DumpProgram, ScreenFromARealDisplay) {
    // QT_QPA_PLATFORM is given as std::nullopt, along with the locale variables, and the language
    // is fixed to English to match the literal text below.
    std::map<std::string, std::optional<std::string>> env = {
        {"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/ucsi-laptop"},
        {"LANGUAGE", "en"},
        {"LANG", "C.UTF-8"},
        {"LC_ALL", std::nullopt},
        {"LC_MESSAGES", std::nullopt},
        {"QT_QPA_PLATFORM", std::nullopt}};
    // Under AddressSanitizer: libxkbcommon-x11 strndup()s a counted, unterminated
    // buffer when Qt connects to X, which strict string checks misread as an overflow.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        env["ASAN_OPTIONS"] = std::string(asan) + ":strict_string_checks=0";
    const auto r = runProgram(
        {std::string(PLUGSCOPE_SOURCE_DIR) + "/tests/support/desktop-session.sh", "--no-tray",
         "--no-compositor", "--size", "1512x982", "--", PLUGSCOPE_BINARY, "--dump"},
        env, 60);
    EXPECT_EQ(r.status, 0);
    // The screen is 1512 by 982. The right port's marker x is 1512 - 2 = 1510, and the left-back
    // port's x is 0 + 2 = 2.
    EXPECT_EQ(r.out,
              "Left back 2,200 aktiv 10 Gb/s | Work Files · 100 GB in about 2 min | - | kein Chip\n"
              "Right 1510,160 frei - | No data device detected | - | kein Chip\n");
}

} // namespace
