// Opens confined to a root: the walk by hand that stands in for openat2
// where the kernel or a seccomp filter lacks it opens exactly what openat2
// opens, and nothing outside the root even while the tree is swapped.

#include "hardware/sysfs/below.h"
#include "hardware/tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int attribute = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

struct Root {
    Tree t;
    int fd = -1;
    Root() {
        t.file("d/file", "inside", false);
        t.link("d/link", "d/file");
        t.link("dirlink", "d");
        t.rawLink("abs", "/d/file");
        t.rawLink("up", "../../../../../../../../secret");
        t.rawLink("outside-abs", (t.outside() / "secret").string());
        t.rawLink("magic", "/proc/self/root" + (t.outside() / "secret").string());
        t.rawLink("fd", "/proc/self/fd/0");
        t.rawLink("loop-a", "loop-b");
        t.rawLink("loop-b", "loop-a");
        t.rawLink("empty-ish", "/");
        t.file("plain", "plain", false);
        mkfifo(t.path("d/fifo").c_str(), 0600);
        std::ofstream(t.outside() / "secret") << "secret";
        fd = open(t.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Root() { close(fd); }
};

// What a descriptor reads, at most a page; nullopt for -1.
std::optional<std::string> contents(int fd) {
    if (fd < 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return std::string(buf, n > 0 ? std::size_t(n) : 0);
}

std::optional<std::pair<dev_t, ino_t>> identity(int fd) {
    if (fd < 0) return std::nullopt;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0;
    close(fd);
    if (!ok) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

TEST(OpenBelow, ByHandOpensWhatOpenat2Opens) {
    Root r;
    struct Case {
        const char* path;
        int flags;
        std::optional<std::string> read; // nullopt: refused
    };
    const std::vector<Case> cases{
        {"d/file", attribute, "inside"},
        {"d/../d/./file", attribute, "inside"},
        {"../../d/file", attribute, "inside"}, // ".." stops at the root
        {"dirlink/file", attribute, "inside"},
        {"dirlink/../plain", attribute, "plain"}, // ".." from where the link led
        {"d/link", attribute, std::nullopt},      // a final link with O_NOFOLLOW
        {"d/link", O_RDONLY, "inside"},
        {"abs", O_RDONLY, "inside"}, // an absolute target starts at the root
        {"up", O_RDONLY, std::nullopt},
        {"outside-abs", O_RDONLY, std::nullopt},
        {"magic", O_RDONLY, std::nullopt},
        {"fd", O_RDONLY, std::nullopt},
        {"loop-a", O_RDONLY, std::nullopt},
        {"loop-a/x", attribute, std::nullopt},
        {"plain/x", attribute, std::nullopt}, // a file where a directory should be
        {"missing/file", attribute, std::nullopt},
        {"d/fifo", attribute, ""},                 // opened without waiting, nothing to read
        {"empty-ish/d/file", attribute, "inside"}, // a link to "/" is the root
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(contents(sysfs::openBelowByHand(r.fd, c.path, c.flags)), c.read);
        // The same file as the kernel's confined open, where it has one.
        open_how how{};
        how.flags = std::uint64_t(c.flags | O_CLOEXEC);
        how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
        const int kernel = int(sysfs::systemOpenat2(r.fd, c.path, &how, sizeof how));
        if (kernel < 0 && errno == ENOSYS) continue;
        EXPECT_EQ(identity(sysfs::openBelowByHand(r.fd, c.path, c.flags)), identity(kernel));
    }
    // A directory, as listings open it.
    const int dir = sysfs::openBelowByHand(r.fd, "dirlink/", O_RDONLY | O_DIRECTORY);
    EXPECT_GE(dir, 0);
    EXPECT_EQ(identity(dir), identity(open(r.t.path("d").c_str(), O_RDONLY | O_DIRECTORY)));
}

// ENOSYS from openat2 (a seccomp filter's answer) sends this and every later
// open of the caller to the walk by hand, which confines them the same way.
TEST(OpenBelow, MissingOpenat2FallsBackToTheWalkByHand) {
    Root r;
    static std::atomic<int> calls{0};
    calls = 0;
    sysfs::Openat2 call = [](int, const char*, open_how*, std::size_t) -> long {
        ++calls;
        errno = ENOSYS;
        return -1;
    };
    EXPECT_EQ(contents(sysfs::openBelow(r.fd, "dirlink/file", attribute, call)), "inside");
    EXPECT_EQ(call, nullptr);
    EXPECT_EQ(contents(sysfs::openBelow(r.fd, "up", O_RDONLY, call)), std::nullopt);
    EXPECT_EQ(calls, 1);
}

// A directory on the path swapped, again and again, with a link that leads
// out of the root (as an attacker who owns part of a captured tree can):
// whatever moment each open meets, it reads the file inside or nothing, never
// the one outside. A plain openat, as the fallback once was, reads it.
TEST(OpenBelow, TreeSwappedDuringTheWalkNeverLeadsOutside) {
    Root r;
    r.t.rawLink("swap", "../d");
    std::filesystem::create_directories(r.t.outside() / "d");
    std::ofstream(r.t.outside() / "d" / "file") << "secret";
    const std::string d = r.t.path("d").string(), swap = r.t.path("swap").string();
    if (renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "no RENAME_EXCHANGE here";
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop)
            renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    int inside = 0, outside = 0, refused = 0;
    sysfs::Openat2 missing = noOpenat2;
    for (int i = 0; i < 4000; ++i) {
        const auto got = contents(i % 2 ? sysfs::openBelowByHand(r.fd, "d/file", attribute)
                                        : sysfs::openBelow(r.fd, "d/file", attribute, missing));
        if (!got)
            ++refused;
        else if (*got == "inside")
            ++inside;
        else
            ++outside;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside + refused, 0);
    RecordProperty("inside", inside);
    RecordProperty("refused", refused);
}

} // namespace
