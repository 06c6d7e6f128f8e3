// The login item as an XDG autostart entry, in a temporary config folder.
#include "login/xdg/autostart.h"
#include "model/lang.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

namespace {

std::string read(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
}

// Each test gets a fresh temporary folder, which QTemporaryDir removes when the fixture is
// destroyed. The entry lives at base()/config/autostart, and the same base() also holds the
// scratch programs, their folders and the FIFO.
struct Autostart : ::testing::Test {
    QTemporaryDir tmp;
    std::string base() { return tmp.path().toStdString(); }
    std::string file() { return base() + "/config/autostart/plugscope.desktop"; }
};

} // namespace

// XdgAutostart::path takes a lookup in place of getenv. This lambda answers from a map and gives
// null for any name not in it, as getenv does for an unset variable. The map outlives the call, so
// the c_str pointers it hands out stay valid while path() runs.
TEST(AutostartPath, FollowsXdgConfigHomeElseHome) {
    const auto path = [](std::map<std::string, std::string> vars) {
        return XdgAutostart::path([&](const char* k) -> const char* {
            auto it = vars.find(k);
            return it == vars.end() ? nullptr : it->second.c_str();
        });
    };
    // An absolute XDG_CONFIG_HOME wins over HOME.
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/h"}}),
              "/x/cfg/autostart/plugscope.desktop");
    // An empty XDG_CONFIG_HOME counts as unset, so HOME/.config is used.
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}),
              "/h/.config/autostart/plugscope.desktop");
    // A relative value is ignored the same way and is not joined to anything.
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}),
              "/h/.config/autostart/plugscope.desktop");
}

TEST(AutostartExec, QuotesByTheDesktopEntryRules) {
    EXPECT_EQ(XdgAutostart::exec({"/usr/bin/plugscope"}), "/usr/bin/plugscope");
    EXPECT_EQ(
        XdgAutostart::exec({"/d/My Apps/$weird \"dir\"/run me.sh", "--flag", "two words", "5%"}),
        R"("/d/My Apps/\\$weird \\"dir\\"/run me.sh" --flag "two words" 5%%)");
    // A backslash is escaped twice over, once inside the quotes and once for the key file, so one
    // backslash becomes four.
    EXPECT_EQ(XdgAutostart::exec({"/a\\b c"}), R"("/a\\\\b c")");
    // A program path with '%' or '=' goes through the shell as $0.
    EXPECT_EQ(XdgAutostart::exec({"/opt/100%/p"}),
              R"(/bin/sh -c "exec \\"\\$0\\" \\"\\$@\\"" /opt/100%%/p)");
}

// enable() and disable() return an error text, or nullopt on success. Disabling with no file is no
// error. The entry that enable() writes must pass desktop-file-validate within 10 s, so the test
// needs that tool on the PATH.
TEST_F(Autostart, EnableWritesAValidEntryAndDisableRemovesIt) {
    XdgAutostart item(file(), "/usr/bin/plugscope");
    EXPECT_FALSE(item.enabled());
    EXPECT_EQ(item.disable(), std::nullopt); // nothing to remove is fine
    ASSERT_EQ(item.enable(), std::nullopt);
    EXPECT_TRUE(item.enabled());
    // The newlines on both sides make Exec= start a line and end right after the path, so nothing
    // was quoted or appended.
    EXPECT_NE(read(file()).find("\nExec=/usr/bin/plugscope\n"), std::string::npos);
    QProcess v;
    v.start("desktop-file-validate", {QString::fromStdString(file())});
    ASSERT_TRUE(v.waitForFinished(10000));
    EXPECT_EQ(v.exitCode(), 0) << v.readAll().toStdString();
    // No temporary file is left beside it.
    EXPECT_EQ(
        QDir(QString::fromStdString(base() + "/config/autostart")).entryList(QDir::Files).size(),
        1);
    ASSERT_EQ(item.disable(), std::nullopt);
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file())));
}

// An older entry with "Hidden = true", spaced around '=', must already read as disabled. enable()
// then writes a fresh entry with no Hidden key anywhere, which the last check proves by searching
// the whole file.
TEST_F(Autostart, AHiddenEntryCountsAsDisabledAndEnablingReplacesIt) {
    QDir().mkpath(QString::fromStdString(base() + "/config/autostart"));
    QFile f(QString::fromStdString(file()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nExec=old\nHidden = true\n");
    f.close();
    XdgAutostart item(file(), "/usr/bin/plugscope");
    EXPECT_FALSE(item.enabled());
    ASSERT_EQ(item.enable(), std::nullopt);
    EXPECT_TRUE(item.enabled());
    EXPECT_EQ(read(file()).find("Hidden"), std::string::npos);
}

// Hidden only counts in the [Desktop Entry] group. Under [Desktop Action a] it leaves the entry
// enabled, even though enable() never wrote this file.
TEST_F(Autostart, HiddenInAnotherGroupDoesNotCount) {
    QDir().mkpath(QString::fromStdString(base() + "/config/autostart"));
    QFile f(QString::fromStdString(file()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n");
    f.close();
    EXPECT_TRUE(XdgAutostart(file(), "/x").enabled());
}

// A plain file named config sits where enable() must create the config/autostart folders, so
// creating them fails. The error must name the entry's path and start with the localized opening
// words, and nothing may be enabled afterwards.
TEST_F(Autostart, AFolderThatCannotBeMadeGivesAnErrorNamingTheFile) {
    QFile blocker(QString::fromStdString(base() + "/config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    XdgAutostart item(file(), "/usr/bin/plugscope");
    const auto error = item.enable();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(file()), std::string::npos);
    // rfind from position 0 can only match at the very start, so this checks a prefix, chosen by
    // german().
    EXPECT_EQ(error->rfind(german() ? "Die Anmeldedatei" : "Could not write", 0), 0u);
    EXPECT_FALSE(item.enabled());
}

// The program named by TryExec is gone (apt remove): desktops skip the entry
// at login rather than fail to start it. GLib's launcher, as GNOME's session
// uses it, refuses such an entry.
TEST_F(Autostart, AnEntryWhoseProgramIsGoneIsSkipped) {
    // The program is a real script inside the temporary folder, so the test can delete it between
    // the two launches. Mode 0700 makes it executable for its owner.
    const std::string program = base() + "/bin/plugscope";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(base() + "/bin")));
    {
        QFile s(QString::fromStdString(program));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\nexit 0\n");
        s.close();
        ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    }
    XdgAutostart item(file(), program);
    ASSERT_EQ(item.enable(), std::nullopt);
    // enable() must write a TryExec line naming the program. This line is what lets the launcher
    // refuse the entry once the program is gone.
    EXPECT_NE(read(file()).find("\nTryExec=" + program + "\n"), std::string::npos);
    // Each launch runs gio launch on the entry and returns its exit code. A launch that does not
    // finish within 10 s fails the expectation but still returns a code.
    const auto launch = [&] {
        QProcess gio;
        gio.start("gio", {"launch", QString::fromStdString(file())});
        EXPECT_TRUE(gio.waitForFinished(10000));
        return gio.exitCode();
    };
    EXPECT_EQ(launch(), 0);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(program)));
    // With the program removed, the same entry must now make gio exit with a nonzero code.
    EXPECT_NE(launch(), 0);
}

// The entry is launched for real by GLib's desktop-entry launcher, and the
// program reports the argv it got through a FIFO.
class AutostartLaunch : public Autostart, public ::testing::WithParamInterface<const char*> {};

// Each parameter names a folder whose characters need quoting: a space, %, = and shell
// metacharacters. The script "run me" writes $0 and each further argument in brackets into the
// FIFO. The expected "[path]" therefore proves the launch passed the full path intact and no extra
// arguments, whether Exec quotes the path directly or passes it through /bin/sh as $0.
TEST_P(AutostartLaunch, TheExecLineStartsExactlyTheProgram) {
    const std::string dir = base() + "/" + GetParam();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    const std::string fifo = base() + "/argv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string program = dir + "/run me";
    {
        QFile s(QString::fromStdString(program));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(("#!/bin/sh\nprintf '[%s]' \"$0\" \"$@\" > '" + fifo + "'\n").c_str());
        s.close();
        ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    }
    XdgAutostart item(file(), program);
    ASSERT_EQ(item.enable(), std::nullopt);

    // The read end is opened first and without blocking. open returns at once with no writer, and
    // the script's redirect into the FIFO then finds a reader and does not hang.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    QProcess gio;
    gio.start("gio", {"launch", QString::fromStdString(file())});
    ASSERT_TRUE(gio.waitForFinished(10000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char buf[4096];
    // Each poll waits up to 10 s, and the loop also ends on a timeout or a poll error. A read of 0
    // before any bytes came is not taken as the end, since the writer may not have opened the FIFO
    // yet; a read of 0 after data means it closed.
    while (poll(&p, 1, 10000) > 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, std::size_t(n));
        if (n == 0 && !got.empty()) break; // writer closed
    }
    close(fd);
    EXPECT_EQ(got, "[" + program + "]");
}

// The last value packs quotes, backquotes, a backslash, $HOME and shell operators into one folder
// name. Any word the shell could expand or split would show up in the FIFO's text.
INSTANTIATE_TEST_SUITE_P(Paths, AutostartLaunch,
                         ::testing::Values("plain", "My Apps", "100% sure", "a=b",
                                           "$HOME \"q\" 'x' `y` \\z #(;&|)<>~*?"));
