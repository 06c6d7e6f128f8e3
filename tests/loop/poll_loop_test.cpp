// The poll(2) loop of --watch: timers in order, watches on readable
// descriptors, and callbacks that end their own timer or watch. Every timer
// here is due at once, so nothing waits.
#include "loop/poll/poll_loop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fd, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void put() { ASSERT_EQ(write(fd[1], "x", 1), 1); }
    void drain() {
        char buf[16];
        while (read(fd[0], buf, sizeof buf) > 0) {
        }
    }
};

TEST(PollLoop, TimersRunInDueOrderAndRunReturnsWhenNothingIsLeft) {
    PollLoop loop;
    std::string order;
    const auto b = loop.once(0.002, [&] { order += 'b'; });
    const auto a = loop.once(0, [&] { order += 'a'; });
    loop.run();
    EXPECT_EQ(order, "ab");
    EXPECT_FALSE(a->active());
    EXPECT_FALSE(b->active());
}

TEST(PollLoop, ATimerMayEndItselfAndACancelledOneNeverRuns) {
    PollLoop loop;
    int ticks = 0;
    std::unique_ptr<Timer> repeating;
    repeating = loop.repeat(1e-6, 0, [&] {
        if (++ticks == 3) repeating.reset(); // destroyed inside its own callback
    });
    bool cancelledRan = false;
    auto cancelled = loop.once(0, [&] { cancelledRan = true; });
    cancelled->cancel();
    loop.run();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(cancelledRan);
}

TEST(PollLoop, AWatchRunsWhileItsDescriptorHasInputAndEndsWhenDestroyed) {
    PollLoop loop;
    Pipe p;
    int seen = 0;
    std::unique_ptr<FdWatch> w;
    w = loop.watch(p.fd[0], [&] {
        p.drain();
        if (++seen < 2)
            p.put();
        else
            w.reset(); // the loop has nothing left and returns
    });
    p.put();
    loop.run();
    EXPECT_EQ(seen, 2);
}

TEST(PollLoop, QuitReturnsFromRunWithTimersStillPending) {
    PollLoop loop;
    Pipe p;
    const auto later = loop.once(3600, [] { FAIL() << "an hour passed"; });
    const auto w = loop.watch(p.fd[0], [&] { loop.quit(); });
    p.put();
    loop.run();
    EXPECT_TRUE(later->active());
}

TEST(PollLoop, AHangUpWakesTheWatchToo) {
    PollLoop loop;
    Pipe p;
    close(p.fd[1]);
    p.fd[1] = -1;
    bool woke = false;
    const auto w = loop.watch(p.fd[0], [&] {
        woke = true;
        loop.quit();
    });
    loop.run();
    EXPECT_TRUE(woke);
}

// The output of --watch: the write end of a pipe wakes its hang-up watch when
// the reader closes; a socket that is readable does not, until its peer goes.
TEST(PollLoop, AHangUpWatchWakesOnTheReaderClosingAndNeverOnInput) {
    {
        PollLoop loop;
        Pipe p;
        int gone = 0;
        const auto w = loop.hangup(p.fd[1], [&] {
            ++gone;
            loop.quit();
        });
        close(p.fd[0]);
        p.fd[0] = -1;
        loop.run();
        EXPECT_EQ(gone, 1);
    }
    {
        PollLoop loop;
        int s[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
        ASSERT_EQ(write(s[1], "x", 1), 1);
        int gone = 0, input = 0;
        // Registered first, so it would run first in a pass that woke both.
        const auto hung = loop.hangup(s[0], [&] {
            ++gone;
            loop.quit();
        });
        const auto readable = loop.watch(s[0], [&] {
            ++input;
            loop.quit();
        });
        loop.run();
        EXPECT_EQ(input, 1);
        EXPECT_EQ(gone, 0);
        close(s[1]);
        loop.run();
        EXPECT_EQ(gone, 1);
        close(s[0]);
    }
}

// The mount table's change arrives as POLLPRI on /proc/self/mountinfo, which
// is always readable: a priority watch wakes for a mount (and once), never
// for that input. Runs in a child with its own mount namespace; skipped
// where one cannot be made.
TEST(PollLoop, APriorityWatchWakesForAMountOnly) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        char dir[] = "/tmp/plugscope-mount-XXXXXX";
        if (!mkdtemp(dir)) _exit(77);
        const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        PollLoop loop;
        int before = -1, woke = 0;
        const auto watch = loop.priority(fd, [&] { ++woke; });
        std::unique_ptr<Timer> end;
        const auto mountIt = loop.once(0, [&] {
            before = woke;
            if (mount("none", dir, "tmpfs", 0, nullptr) != 0) _exit(77);
            // Due at once: the next pass polls without waiting, and sees it.
            end = loop.once(0, [&] { loop.quit(); });
        });
        loop.run();
        umount(dir);
        rmdir(dir);
        _exit(before == 0 && woke == 1 ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

} // namespace
