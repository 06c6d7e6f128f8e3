// The command line: which mode a list of arguments selects, and what --help
// and an unknown option say; then the real program's exits for each.
#include "model/lang.h"
#include "report/options.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

using Options::Mode;

struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::string unknown = {};
};

class OptionsParse : public ::testing::TestWithParam<Case> {};

TEST_P(OptionsParse, SelectsTheMode) {
    const Case& c = GetParam();
    const Options::Parsed p = Options::parse(c.args);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.unknown, c.unknown);
}

const Case cases[] = {
    {{}, Mode::Tray},
    {{"--demo", "--demo-hover"}, Mode::Tray},
    {{"--demo", "extra", "--dump"}, Mode::Dump}, // anywhere; plain words are ignored
    {{"--json"}, Mode::Json},
    {{"--dump", "--json"}, Mode::Json},
    {{"--watch"}, Mode::Watch},
    {{"--json", "--watch"}, Mode::WatchJson},
    {{"--watch", "--dump"}, Mode::Watch},
    {{"--dump", "--help"}, Mode::Help},
    {{"-h"}, Mode::Help},
    {{"--version", "--json"}, Mode::Version},
    {{"--help", "--version"}, Mode::Help},
    // Only whole arguments count: a longer or shorter spelling is unknown.
    {{"--dumpx"}, Mode::Unknown, "--dumpx"},
    {{"--dum"}, Mode::Unknown, "--dum"},
    {{"--dump=1"}, Mode::Unknown, "--dump=1"},
    {{"-"}, Mode::Unknown, "-"},
    {{"--dump", "--frob", "--zap"}, Mode::Unknown, "--frob"}, // the first is named
    {{"--frob", "--version"}, Mode::Version},                 // --version still answers
    {{"--", "--frob"}, Mode::Tray},                           // "--" ends the options
    {{"--dump", "--", "--watch"}, Mode::Dump},
};

// Named by their arguments: "args2___demo_extra___dump" for the third case.
INSTANTIATE_TEST_SUITE_P(Options, OptionsParse, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string n = "args" + std::to_string(info.index);
    for (const std::string& a : info.param.args) {
        n += "_";
        for (char c : a)
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return n;
});

TEST(OptionsText, HelpHasTheUsageAndOneLinePerOption) {
    const std::string help = Options::help();
    std::istringstream lines(help);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, Options::usage());
    for (const char* o :
         {"--dump", "--json", "--watch", "--demo", "--demo-hover", "--help", "--version"}) {
        // Each option begins exactly one line, with its text on the same line.
        std::istringstream rest(help);
        std::string line;
        int found = 0;
        while (std::getline(rest, line))
            if (line.rfind(std::string("  ") + o + " ", 0) == 0) {
                ++found;
                EXPECT_GT(line.size(), 20u) << line;
            }
        EXPECT_EQ(found, 1) << o;
    }
}

TEST(OptionsText, AnUnknownOptionIsNamedOnOneSafeLine) {
    EXPECT_EQ(Options::unknown("--frob"), std::string("plugscope: ") +
                                              (german() ? "unbekannte Option" : "unknown option") +
                                              " \"--frob\"\n");
    // A terminal escape or a newline in the argument must not reach the terminal.
    const std::string s = Options::unknown("--\x1b]0;x\x07\n\xff");
    EXPECT_EQ(s.find('\x1b'), std::string::npos);
    EXPECT_EQ(s.find('\x07'), std::string::npos);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1);
    EXPECT_THAT(s, ::testing::HasSubstr("\"--?]0;x??\xEF\xBF\xBD\""));
}

// The real program: none of these may start the tray application. Without a
// display, the tray would fail with status 1 and a different complaint.
ProgramResult run(std::vector<std::string> args) {
    args.insert(args.begin(), PLUGSCOPE_BINARY);
    return runProgram(args, {{"DISPLAY", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/charger-3a"}});
}

TEST(OptionsProgram, HelpVersionAndUnknownNeverStartTheTray) {
    const auto help = run({"--help", "--frob"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, Options::help());
    EXPECT_EQ(help.err, "");

    const auto version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out,
                ::testing::MatchesRegex(std::string("plugscope [0-9]+\\.[0-9]+\\.[0-9]+\n") +
                                        (german() ? "Fenstersystem: " : "Window system: ") +
                                        "none \\(no cards\\)\n"));

    const auto bad = run({"--dump", "--frob"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, Options::unknown("--frob") + Options::usage() + "\n");
}

} // namespace
