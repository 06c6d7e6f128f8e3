// The real `plugscope --watch` on a captured machine whose tree the test
// swaps while it runs, read through a pipe; and how it ends.
#include "model/lang.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace {

namespace fs = std::filesystem;

const std::string data = PLUGSCOPE_TEST_DATA;

std::map<std::string, std::optional<std::string>> envFor(const std::string& root) {
    return {{"PLUGSCOPE_ROOT", root}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
}

// A running program with its standard output on a pipe.
struct Running {
    pid_t pid = -1;
    int out = -1;
    std::string buffered;

    Running(std::vector<std::string> args,
            const std::map<std::string, std::optional<std::string>>& env) {
        std::vector<std::string> vars = environmentWith(env);
        std::vector<char*> envp, argv;
        for (auto& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        out = fds[0];
    }
    ~Running() {
        closeOutput();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void closeOutput() {
        if (out >= 0) close(out);
        out = -1;
    }

    // Output up to and including the next occurrence of `end`, or nothing
    // when none comes within the time.
    std::optional<std::string> until(const std::string& end, int seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        char buf[4096];
        while (true) {
            if (const auto at = buffered.find(end); at != std::string::npos) {
                std::string chunk = buffered.substr(0, at + end.size());
                buffered.erase(0, at + end.size());
                return chunk;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) continue;
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            buffered.append(buf, std::size_t(n));
        }
    }

    // The exit status once the program has ended; -1 when it did not end in
    // time (it is then killed) or died of a signal.
    int exitStatus(int seconds = 10) {
        const int status = exitOf(pid, seconds);
        if (status != -1) pid = -1;
        return status;
    }

    // The same for any child of this process.
    static int exitOf(pid_t child, int seconds) {
        const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            const int ready = poll(&p, 1, seconds * 1000);
            close(pidfd);
            if (ready <= 0) return -1;
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A root that is a symbolic link to one captured machine, switched to
// another in one atomic rename: the program sees one tree or the other.
struct SwitchedRoot {
    fs::path dir;
    SwitchedRoot(const std::string& machine) {
        char tmpl[] = "/tmp/plugscope-watch-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directory_symlink(data + "/" + machine, dir / "root");
    }
    ~SwitchedRoot() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string root() const { return (dir / "root").string(); }
    void switchTo(const std::string& machine) {
        fs::create_directory_symlink(data + "/" + machine, dir / "next");
        fs::rename(dir / "next", dir / "root");
    }
};

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string language() {
    return german() ? "de" : "en";
}

} // namespace

TEST(WatchProgram, JsonLinesAtStartAndWhenTheTreeChanges) {
    SwitchedRoot tree("charger-3a");
    const auto first = runProgram({PLUGSCOPE_BINARY, "--json"}, envFor(data + "/charger-3a"));
    const auto second = runProgram({PLUGSCOPE_BINARY, "--json"}, envFor(data + "/usb4-tbt4"));
    ASSERT_EQ(first.status, 0);
    ASSERT_NE(first.out, second.out);

    Running w({PLUGSCOPE_BINARY, "--watch", "--json"}, envFor(tree.root()));
    ASSERT_GT(w.pid, 0);
    EXPECT_EQ(w.until("\n"), first.out);
    tree.switchTo("usb4-tbt4");
    EXPECT_EQ(w.until("\n"), second.out); // the next line, and nothing in between
    kill(w.pid, SIGTERM);
    EXPECT_EQ(w.exitStatus(), 0);
}

TEST(WatchProgram, TheDumpReportEachFollowedByAnEmptyLine) {
    SwitchedRoot tree("emarked-usb2-stick");
    Running w({PLUGSCOPE_BINARY, "--watch"}, envFor(tree.root()));
    ASSERT_GT(w.pid, 0);
    const std::string a = readFile(data + "/emarked-usb2-stick/dump." + language() + ".txt");
    EXPECT_EQ(w.until("\n\n"), a + "\n");
    tree.switchTo("hub-disks");
    EXPECT_EQ(w.until("\n\n"), readFile(data + "/hub-disks/dump." + language() + ".txt") + "\n");
    kill(w.pid, SIGINT);
    EXPECT_EQ(w.exitStatus(), 0);
}

// SIGINT and SIGTERM end it cleanly, and so does a reader that goes away,
// even while there is nothing new to write.
TEST(WatchProgram, EndsCleanlyOnSignalsAndAClosedPipe) {
    struct End {
        const char* how;
        int signal; // 0: close the pipe
    };
    for (const End e : {End{"SIGINT", SIGINT}, End{"SIGTERM", SIGTERM}, End{"closed pipe", 0}}) {
        SCOPED_TRACE(e.how);
        for (const char* form : {"--json", "--waybar"}) {
            SCOPED_TRACE(form);
            Running w({PLUGSCOPE_BINARY, "--watch", form}, envFor(data + "/luks-disk"));
            ASSERT_GT(w.pid, 0);
            ASSERT_TRUE(w.until("\n"));
            if (e.signal)
                kill(w.pid, e.signal);
            else
                w.closeOutput();
            EXPECT_EQ(w.exitStatus(), 0);
        }
    }
}

// The waybar form on a machine that changes: the slow stick, then a
// Thunderbolt link and a display.
TEST(WatchProgram, WaybarLinesAtStartAndWhenTheTreeChanges) {
    SwitchedRoot tree("emarked-usb2-stick");
    Running w({PLUGSCOPE_BINARY, "--watch", "--waybar"}, envFor(tree.root()));
    ASSERT_GT(w.pid, 0);
    const auto first = w.until("\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rfind("{\"text\":\"USB-C 480 Mb/s !\",\"tooltip\":\"", 0), 0u) << *first;
    EXPECT_NE(first->find("\",\"class\":\"slow\"}\n"), std::string::npos) << *first;
    tree.switchTo("usb4-tbt4");
    const auto second = w.until("\n");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->rfind(std::string("{\"text\":\"USB-C Thunderbolt · ") +
                                (german() ? "Bildschirm" : "Display") + "\"",
                            0),
              0u)
        << *second;
    EXPECT_NE(second->find("\"class\":\"connected\"}"), std::string::npos) << *second;
    kill(w.pid, SIGTERM);
    EXPECT_EQ(w.exitStatus(), 0);
}

// A bar that starts the watch through a shell and then goes: the shell is
// killed while the watch's output stays open and nothing changes, and the
// watch ends by itself with status 0. This process takes in the orphan (as a
// child subreaper) to see how it ended.
TEST(WatchProgram, EndsWhenItsParentIsKilled) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Running sh(
        {"/bin/sh", "-c", "\"$0\" --watch --waybar & echo \"pid $!\"; wait", PLUGSCOPE_BINARY},
        envFor(data + "/luks-disk"));
    ASSERT_GT(sh.pid, 0);
    // Two lines in either order: the shell's "pid N" and the watch's first.
    pid_t watch = -1;
    bool reported = false;
    for (int i = 0; i < 2; ++i) {
        const auto line = sh.until("\n");
        ASSERT_TRUE(line);
        if (line->rfind("pid ", 0) == 0)
            watch = std::atoi(line->c_str() + 4);
        else
            reported = line->rfind("{\"text\":", 0) == 0;
    }
    ASSERT_GT(watch, 0);
    EXPECT_TRUE(reported);
    kill(sh.pid, SIGKILL);
    waitpid(sh.pid, nullptr, 0);
    sh.pid = -1;
    const int status = Running::exitOf(watch, 10);
    if (status == -1) {
        kill(watch, SIGKILL);
        waitpid(watch, nullptr, 0);
    }
    EXPECT_EQ(status, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A link that keeps dropping, as `--watch` sees it: the stick's port goes
// empty and comes back (its partner unregistered and registered anew) under
// the running program, with its one-second looks. The fourth connection
// within a minute carries the verdict; `--dump` of the same tree never does.
TEST(WatchProgram, ALinkThatKeepsDropping) {
    char tmpl[] = "/tmp/plugscope-drop-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path full = dir / "full", empty = dir / "empty";
    fs::copy(data + "/emarked-usb2-stick", full,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::copy(full, empty, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The partner goes with the plug.
    fs::remove(empty / "sys/class/typec/port0-partner");
    fs::remove_all(empty / "sys/devices/platform/USBC000:00/typec/port0/port0-partner");
    const auto flip = [&](const fs::path& to) {
        fs::create_directory_symlink(to, dir / "next");
        fs::rename(dir / "next", dir / "root");
    };
    flip(full);

    const std::string connected =
        readFile(data + "/emarked-usb2-stick/dump." + language() + ".txt");
    const std::string verdict = german() ? "Das Kabel kann nur USB 2" : "This cable is USB 2 only";
    const std::string dropping = german() ? "Verbindung bricht immer wieder ab. Kabel prüfen"
                                          : "Connection keeps dropping. Check the cable";
    ASSERT_NE(connected.find(verdict), std::string::npos);

    Running w({PLUGSCOPE_BINARY, "--watch"}, envFor((dir / "root").string()));
    ASSERT_GT(w.pid, 0);
    EXPECT_EQ(w.until("\n\n"), connected + "\n"); // the first connection
    std::optional<std::string> report;
    for (int i = 2; i <= 4; ++i) {
        flip(empty);
        report = w.until("\n\n");
        ASSERT_TRUE(report);
        EXPECT_EQ(report->rfind("Left front - frei", 0), 0u) << *report;
        // A new partner directory: a new connection.
        const std::string partner = "sys/devices/platform/USBC000:00/typec/port0/port0-partner";
        fs::remove_all(full / partner);
        fs::copy(data + "/emarked-usb2-stick/" + partner, full / partner,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        flip(full);
        report = w.until("\n\n");
        ASSERT_TRUE(report);
        if (i < 4) {
            EXPECT_EQ(*report, connected + "\n") << "connection " << i;
        }
    }
    std::string fourth = connected;
    fourth.replace(fourth.find(verdict), verdict.size(), dropping);
    EXPECT_EQ(*report, fourth + "\n");

    const auto once = runProgram({PLUGSCOPE_BINARY, "--dump"}, envFor((dir / "root").string()));
    EXPECT_EQ(once.out, connected);
    kill(w.pid, SIGTERM);
    EXPECT_EQ(w.exitStatus(), 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
