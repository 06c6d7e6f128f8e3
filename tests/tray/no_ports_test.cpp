// A machine without USB-C ports: the line on standard error for each state
// of the Type-C class directory, the reports' unchanged standard output, and
// the tray menu's disabled line.
#include "app_fixture.h"
#include "hardware/sysfs/no_ports.h"
#include "support/run_program.h"
#include "tray/menu.h"

#include <QAction>
#include <QMenu>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Chooses the German or the English text by german(), so each expectation holds in either locale.
std::string T(const char* de, const char* en) {
    return german() ? de : en;
}

// A root below a fresh temporary directory, with sys/class/typec as asked.
struct Root {
    // Path returned by mkdtemp; the destructor removes the whole tree, so every case starts from a
    // fresh root.
    fs::path dir;
    explicit Root(NoPorts::Typec state) {
        // mkdtemp overwrites the XXXXXX in place, which is why the template is a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/plugscope-noports-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "proc/self");
        // Creates proc/self/mountinfo holding a single newline, so the file exists under the root
        // but lists no mounts.
        std::ofstream(dir / "proc/self/mountinfo").put('\n');
        // Missing: sys/class exists but typec does not; Empty: typec exists with no entries.
        if (state == NoPorts::Typec::Missing) {
            fs::create_directories(dir / "sys/class");
            return;
        }
        fs::create_directories(dir / "sys/class/typec");
        // Unreadable: typec holds only an empty directory, an entry that is not a readable port.
        if (state == NoPorts::Typec::Unreadable)
            fs::create_directories(dir / "sys/class/typec/not-a-port");
    }
    ~Root() {
        // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

struct Case {
    NoPorts::Typec state;
    const char* de;
    const char* en;
};

// Each state with the German and English tail that the stderr line ends with.
const Case cases[] = {
    {NoPorts::Typec::Missing,
     "fehlt (die USB-Type-C-Klasse des Kernels ist nicht geladen), und die Firmware kennzeichnet "
     "keinen USB-Anschluss als extern",
     "is missing (the kernel's USB Type-C class is not loaded) and the firmware marks no USB port "
     "as external"},
    {NoPorts::Typec::Empty,
     "ist leer, und die Firmware kennzeichnet keinen USB-Anschluss als extern",
     "is empty and the firmware marks no USB port as external"},
    {NoPorts::Typec::Unreadable, "enthält keinen lesbaren Anschluss", "holds no readable port"},
};

class NoPortsLine : public ::testing::TestWithParam<Case> {};

TEST_P(NoPortsLine, SaysWhatTheTypecClassLooksLikeAndWhereTheReadmeExplains) {
    const Case& c = GetParam();
    Root root(c.state);
    // look must find exactly the state the Root was built in.
    EXPECT_EQ(NoPorts::look(root.dir.string()), c.state);
    const std::string dir = root.dir.string() + "/sys/class/typec";
    const std::string line =
        "plugscope: " + T("keine USB-C-Anschlüsse gefunden: ", "no USB-C ports found: ") + dir +
        " " + T(c.de, c.en) + "; " + T("siehe README, Abschnitt \"", "see the README, section \"") +
        "No USB-C ports found\"\n";
    // The root is passed with a trailing slash, and the line names root + "/sys/class/typec" with
    // no doubled slash.
    EXPECT_EQ(NoPorts::line(root.dir.string() + "/"), line);

    // The reports: standard output as on any machine without ports, exit 0.
    const std::map<std::string, std::optional<std::string>> env = {
        {"PLUGSCOPE_ROOT", root.dir.string()},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt}};
    // Runs the real binary against the fake root with both display variables given no value; each
    // report must exit 0, keep its usual output and put exactly the same line on stderr.
    const auto dump = runProgram({PLUGSCOPE_BINARY, "--dump"}, env);
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out, "");
    EXPECT_EQ(dump.err, line);
    const auto json = runProgram({PLUGSCOPE_BINARY, "--json"}, env);
    EXPECT_EQ(json.status, 0);
    // The JSON report for a machine without ports: format 1, no slow storage, an empty port list.
    EXPECT_EQ(json.out, "{\"format\":1,\"slow_storage\":false,\"ports\":[]}\n");
    EXPECT_EQ(json.err, line);
}

// Gives each instantiation a readable name; "Unknown" is returned only for a value outside the
// three states.
INSTANTIATE_TEST_SUITE_P(NoPorts, NoPortsLine, ::testing::ValuesIn(cases), [](const auto& info) {
    switch (info.param.state) {
    case NoPorts::Typec::Missing:
        return "Missing";
    case NoPorts::Typec::Empty:
        return "Empty";
    case NoPorts::Typec::Unreadable:
        return "Unreadable";
    }
    return "Unknown";
});

TEST(NoPortsLine, TheRealRootIsNamedPlainlyAndOddPathsSafely) {
    EXPECT_THAT(NoPorts::line(NoPorts::Typec::Missing, "/sys/class/typec"),
                ::testing::HasSubstr(": /sys/class/typec "));
    // A path with a newline and an ESC sequence in it: the line keeps only its own closing newline
    // and drops the escape byte.
    const std::string odd =
        NoPorts::line(NoPorts::Typec::Empty, "/tmp/a\nb\x1b[2J/sys/class/typec");
    EXPECT_EQ(std::count(odd.begin(), odd.end(), '\n'), 1);
    EXPECT_EQ(odd.find('\x1b'), std::string::npos);
}

TEST(NoPortsLine, AMachineWithPortsSaysNothing) {
    // A test-data root with ports must leave stderr empty.
    const auto r = runProgram({PLUGSCOPE_BINARY, "--dump"},
                              {{"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/charger-3a"},
                               {"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(MenuModel, NoPortsGivesOneLineInTheirPlace) {
    // noPorts is set only for an empty list; one port, even an empty one, clears it.
    EXPECT_EQ(menu::build({}, false).noPorts,
              T("Keine USB-C-Anschlüsse gefunden", "No USB-C ports found"));
    EXPECT_FALSE(menu::build({PortState(1)}, false).noPorts);
}

using NoPortsMenu = App;

TEST_F(NoPortsMenu, ADisabledLineBeforeTheCommandsAndGoneOncePortsAppear) {
    // With no ports the menu has five actions: the disabled line, a separator, Show now, Launch at
    // login and Quit.
    launch();
    emit d->menu()->aboutToShow();
    auto acts = d->menu()->actions();
    ASSERT_EQ(acts.size(), 5);
    EXPECT_EQ(acts[0]->text().toStdString(),
              T("Keine USB-C-Anschlüsse gefunden", "No USB-C ports found"));
    EXPECT_FALSE(acts[0]->isEnabled());
    EXPECT_FALSE(acts[0]->menu());
    EXPECT_TRUE(acts[1]->isSeparator());
    EXPECT_EQ(acts[2]->text().toStdString(), T("Anzeigen", "Show now"));

    // Once a port appears, its line takes the first place and the count stays at five.
    scan.ports = {PortState(1)};
    emit d->menu()->aboutToShow();
    acts = d->menu()->actions();
    ASSERT_EQ(acts.size(), 5);
    EXPECT_EQ(acts[0]->text().toStdString(), PortState(1).place() + ": " + T("frei", "empty"));
}

} // namespace
