// The command line: which mode a list of arguments selects, and what --help
// and an unknown option say; then the real program's exits for each.
#include "model/lang.h"
#include "report/options.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

using Options::Mode;

struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::string error = {}; // the complaint for Mode::Error
};

class OptionsParse : public ::testing::TestWithParam<Case> {};

TEST_P(OptionsParse, SelectsTheMode) {
    const Case& c = GetParam();
    const Options::Parsed p = Options::parse(c.args);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.error, c.error);
}

const Case cases[] = {
    {{}, Mode::Tray},
    {{"--demo", "--demo-hover"}, Mode::Tray},
    {{"--json"}, Mode::Json},
    {{"--dump", "--dump"}, Mode::Dump}, // the same mode twice is still one
    {{"--watch"}, Mode::Watch},
    {{"--json", "--watch"}, Mode::WatchJson},     // --json asks for the watch's JSON form
    {{"--waybar", "--watch"}, Mode::WatchWaybar}, // --waybar its form for waybar
    // --waybar only shapes --watch, and is not JSON Lines.
    {{"--waybar"}, Mode::Error, Options::onlyWith("--waybar", "--watch")},
    {{"--dump", "--waybar"}, Mode::Error, Options::onlyWith("--waybar", "--watch")},
    {{"--demo", "--waybar"}, Mode::Error, Options::onlyWith("--waybar", "--watch")},
    {{"--watch", "--waybar", "--json"}, Mode::Error, Options::together("--json", "--waybar")},
    {{"--watch", "--waybar", "--dump"}, Mode::Error, Options::together("--watch", "--dump")},
    {{"--dump", "--help"}, Mode::Help},
    {{"-h"}, Mode::Help},
    {{"--version", "--json"}, Mode::Version},
    {{"--help", "--version"}, Mode::Help},
    // A word without a dash is an error, named, with a hint when it is an option's name.
    {{"dump"}, Mode::Error, Options::notAnOption("dump")},
    {{"--demo", "extra", "--dump"}, Mode::Error, Options::notAnOption("extra")},
    // Two modes at once: named in the order given.
    {{"--dump", "--json"}, Mode::Error, Options::together("--dump", "--json")},
    {{"--watch", "--dump"}, Mode::Error, Options::together("--watch", "--dump")},
    {{"--json", "--watch", "--dump"}, Mode::Error, Options::together("--watch", "--dump")},
    {{"--demo", "--json"}, Mode::Error, Options::together("--json", "--demo")},
    // Only whole arguments count: a longer or shorter spelling is unknown.
    {{"--dumpx"}, Mode::Error, Options::unknown("--dumpx")},
    {{"--dum"}, Mode::Error, Options::unknown("--dum")},
    {{"--dump=1"}, Mode::Error, Options::unknown("--dump=1")},
    {{"-"}, Mode::Error, Options::unknown("-")},
    {{"--dump", "--frob", "--zap"}, Mode::Error, Options::unknown("--frob")}, // the first
    {{"--frob", "--version"}, Mode::Version},                                 // still answers
    {{"--", "--frob", "word"}, Mode::Tray},                                   // "--" ends them
    {{"--dump", "--", "--watch"}, Mode::Dump},
    // --capture takes the next argument as its file, whatever it looks like.
    {{"--capture", "out.tar.gz"}, Mode::Capture},
    {{"--keep-names", "--capture=out.tar.gz"}, Mode::Capture},
    {{"--capture", "--dump"}, Mode::Capture},
    {{"--capture"}, Mode::Error, Options::needsFile()},
    {{"--capture", "--"}, Mode::Error, Options::needsFile()},
    {{"--capture="}, Mode::Error, Options::needsFile()},
    {{"--keep-names", "--dump"}, Mode::Error, Options::onlyWith("--keep-names", "--capture")},
    {{"--capture", "a", "--json"}, Mode::Error, Options::together("--capture", "--json")},
    // --verbose (-v) adds the abilities to the dump, and to nothing else.
    {{"--verbose", "--dump"}, Mode::Dump},
    {{"--dump", "-v"}, Mode::Dump},
    {{"--verbose"}, Mode::Error, Options::onlyWith("--verbose", "--dump")},
    {{"--json", "-v"}, Mode::Error, Options::onlyWith("--verbose", "--dump")},
    {{"--watch", "--verbose"}, Mode::Error, Options::onlyWith("--verbose", "--dump")},
};

TEST(OptionsParse, VerboseOnlyForTheDump) {
    EXPECT_TRUE(Options::parse({"--dump", "--verbose"}).verbose);
    EXPECT_FALSE(Options::parse({"--dump"}).verbose);
}

TEST(OptionsParse, CaptureTakesItsFileAndKeepNames) {
    auto p = Options::parse({"--capture", "-x.tar.gz"});
    EXPECT_EQ(p.file, "-x.tar.gz");
    EXPECT_FALSE(p.keepNames);
    p = Options::parse({"--capture=a b.tgz", "--keep-names"});
    EXPECT_EQ(p.file, "a b.tgz");
    EXPECT_TRUE(p.keepNames);
}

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
    for (const char* o : {"--dump", "--json", "--watch", "--waybar", "--capture", "-v, --verbose",
                          "--keep-names", "--demo", "--demo-hover", "-h, --help", "--version"}) {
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

TEST(OptionsText, ABareWordIsNamedWithAHint) {
    EXPECT_EQ(Options::notAnOption("dump"),
              german() ? "plugscope: \"dump\" ist keine Option; Optionen beginnen mit \"-\" "
                         "(gemeint ist wohl --dump?)\n"
                       : "plugscope: \"dump\" is not an option; options begin with \"-\" (did "
                         "you mean --dump?)\n");
    EXPECT_EQ(Options::notAnOption("x\ny").find('\n'), Options::notAnOption("x\ny").size() - 1);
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
ProgramResult run(std::vector<std::string> args,
                  std::string root = std::string(PLUGSCOPE_TEST_DATA) + "/charger-3a") {
    args.insert(args.begin(), PLUGSCOPE_BINARY);
    return runProgram(
        args,
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"PLUGSCOPE_ROOT", root}});
}

TEST(OptionsProgram, HelpVersionAndErrorsNeverStartTheTray) {
    const auto help = run({"--help", "--frob"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, Options::help());
    EXPECT_EQ(help.err, "");

    const auto version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out,
                ::testing::MatchesRegex(std::string("plugscope [0-9]+\\.[0-9]+\\.[0-9]+\n") +
                                        (german() ? "Fenstersystem: keins \\(keine grafische "
                                                    "Sitzung erreichbar\\)\n"
                                                  : "Window system: none \\(no graphical "
                                                    "session answers\\)\n")));

    for (const auto& [args, line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--dump", "--frob"}, Options::unknown("--frob")},
             {{"dump"}, Options::notAnOption("dump")},
             {{"--dump", "--json"}, Options::together("--dump", "--json")},
             {{"--waybar"},
              german() ? "plugscope: --waybar geht nur mit --watch\n"
                       : "plugscope: --waybar only goes with --watch\n"}}) {
        const auto bad = run(args);
        EXPECT_EQ(bad.status, 2) << args[0];
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, line + Options::usage() + "\n");
    }
}

// A root that is not there is the user's slip, named for what it is in every
// mode, before anything else runs.
TEST(OptionsProgram, ARootThatIsNoFolderIsOneLineAndStatus2) {
    const std::string missing = std::string(PLUGSCOPE_TEST_DATA) + "/no-such-machine";
    const std::string file = std::string(PLUGSCOPE_TEST_DATA) + "/make-machines.py";
    for (const auto& [root, what] :
         {std::pair{missing, german() ? "gibt es nicht" : "does not exist"},
          std::pair{file, german() ? "ist kein Ordner" : "is not a folder"}})
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--dump"}, {"--json"}, {"--watch"}, {"--version"}, {}}) {
            const auto r = run(args, root);
            EXPECT_EQ(r.status, 2) << root << " " << (args.empty() ? "tray" : args[0]);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "plugscope: PLUGSCOPE_ROOT=\"" + root + "\" " + what + "\n");
        }
}

// A report that was not written is not a success: a full disk is one line
// and status 1; so is a reader that went away.
TEST(OptionsProgram, AReportThatCannotBeWrittenFails) {
    for (const char* mode : {"--dump", "--json"}) {
        const auto full =
            runProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" > /dev/full", PLUGSCOPE_BINARY, mode},
                       {{"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/hub-disks"}});
        EXPECT_EQ(full.status, 1) << mode;
        EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
        EXPECT_THAT(full.err, ::testing::HasSubstr(german() ? "ließ sich nicht schreiben"
                                                            : "could not write the report"));
        // A closed pipe: the reader is gone before a byte is written.
        const auto closed =
            runProgram({"/usr/bin/python3", "-c",
                        "import os, subprocess, sys\n"
                        "r, w = os.pipe()\n"
                        "os.close(r)\n"
                        "sys.exit(subprocess.run(sys.argv[1:], stdout=w).returncode)\n",
                        PLUGSCOPE_BINARY, mode},
                       {{"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/hub-disks"}});
        EXPECT_EQ(closed.status, 1) << mode;
        EXPECT_EQ(std::count(closed.err.begin(), closed.err.end(), '\n'), 1) << closed.err;
    }
}

// Every mode that writes to standard output fails on a full disk with one
// line and status 1: the watch at its first report, --help and --version.
// (A closed pipe ends a watch with status 0: its reader went away.)
TEST(OptionsProgram, AFullDiskFailsInEveryMode) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--watch"},
                                                 {"--watch", "--json"},
                                                 {"--watch", "--waybar"},
                                                 {"--help"},
                                                 {"--version"}}) {
        std::vector<std::string> cmd{"/bin/sh", "-c", "exec \"$@\" > /dev/full", "sh",
                                     PLUGSCOPE_BINARY};
        cmd.insert(cmd.end(), args.begin(), args.end());
        const auto full =
            runProgram(cmd, {{"DISPLAY", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/hub-disks"}});
        const std::string shown = args.size() > 1 ? args[0] + " " + args[1] : args[0];
        EXPECT_EQ(full.status, 1) << shown;
        EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << shown << full.err;
        EXPECT_THAT(full.err, ::testing::EndsWith(std::string(": ") + std::strerror(ENOSPC) + "\n"))
            << shown;
    }
}

// Out of file descriptors, a scan reads nothing: the modes that would report
// or capture it say so in one line, status 1, and write nothing.
TEST(OptionsProgram, AScanWithoutFileDescriptorsFails) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime checks memory through descriptors of its own.
    GTEST_SKIP() << "four descriptors are too few for the sanitizers' runtime";
#endif
    const std::string dir = ::testing::TempDir() + "/plugscope-starved";
    std::filesystem::create_directories(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json"}, {"--dump"}, {"--capture", dir + "/c.tar.gz"}}) {
        // As `ulimit -n 4` in a shell: descriptors 0-2 and one more; any the
        // test runner left open are closed first.
        std::vector<std::string> cmd{
            "/usr/bin/python3", "-c",
            "import os, resource, sys\n"
            "os.closerange(3, 1 << 16)\n"
            "resource.setrlimit(resource.RLIMIT_NOFILE, (4, resource.getrlimit(\n"
            "    resource.RLIMIT_NOFILE)[1]))\n"
            "os.execv(sys.argv[1], sys.argv[1:])\n",
            PLUGSCOPE_BINARY};
        cmd.insert(cmd.end(), args.begin(), args.end());
        const auto r =
            runProgram(cmd, {{"DISPLAY", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/hub-disks"}});
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err,
                  std::string("plugscope: ") +
                      (german() ? "konnte die Geräte nicht lesen" : "could not read the devices") +
                      ": " + std::strerror(EMFILE) + "\n")
            << args[0];
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/c.tar.gz"));
    std::filesystem::remove_all(dir);
}

} // namespace
