// The session probe against compositors that are not there, never answer,
// or answer garbage: each is "not connected", and none hangs.
#include "session/probe/wayland_probe.h"
#include "support/case_name.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// A listening socket at `path`: connections wait in its backlog unanswered
// until someone accepts them.
class Socket {
public:
    explicit Socket(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
    }
    ~Socket() { close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Sets an environment variable for one scope.
class Env {
public:
    Env(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        setenv(name, value.c_str(), 1);
    }
    ~Env() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Probe, NoCompositorAtTheSocket) {
    QTemporaryDir dir;
    Env e("WAYLAND_DISPLAY", dir.filePath("wayland-none").toStdString());
    const auto o = wayland::probe(0);
    EXPECT_FALSE(o.connected);
    EXPECT_FALSE(o.layerShell);
}

TEST(Probe, CompositorThatNeverAnswersIsGivenUp) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("wayland-silent").toStdString();
    Socket s(path);
    Env e("WAYLAND_DISPLAY", path);
    // No time to wait at all: a blocking roundtrip would never come back.
    const auto o = wayland::probe(0);
    EXPECT_FALSE(o.connected);
    EXPECT_FALSE(o.layerShell);
}

TEST(Probe, CompositorThatHangsUpIsNotConnected) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("wayland-rude").toStdString();
    Socket s(path);
    Env e("WAYLAND_DISPLAY", path);
    // Accepts the connection, answers with garbage and hangs up at once.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int c = accept(s.fd(), nullptr, nullptr);
        const char junk[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        (void)!write(c, junk, sizeof junk);
        close(c);
        _exit(0);
    }
    const auto o = wayland::probe(5000); // returns at the hang-up
    EXPECT_FALSE(o.connected);
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace
