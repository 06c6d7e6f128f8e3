// Reads that can wait in the kernel run off the caller's thread: a read that
// does not finish within the bound is absent, is not started again while it
// waits, and is read afresh once it has finished. Held reads are released by
// the test itself; nothing sleeps.

#include "hardware/sysfs/slow_reads.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SlowReads, ReadsEveryPathAndReturnsOnceAllAreDone) {
    // A generous bound that the test must never wait for: the batch ends
    // when its last read does.
    sysfs::SlowReads reads(1h);
    const auto got = reads.read({"a", "b", "gone"}, [](const std::string& path) {
        return path == "gone" ? std::nullopt : std::optional<std::string>("content of " + path);
    });
    EXPECT_EQ(got.at("a"), "content of a");
    EXPECT_EQ(got.at("b"), "content of b");
    EXPECT_EQ(got.at("gone"), std::nullopt);
    EXPECT_EQ(reads.pending(), 0u);
}

TEST(SlowReads, AHeldReadIsAbsentAndNotStartedTwice) {
    sysfs::SlowReads reads(0ms);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    const auto held = [&started, released](const std::string&) {
        ++started;
        released.wait();
        return std::optional<std::string>("late");
    };

    EXPECT_EQ(reads.read({"bos"}, held).at("bos"), std::nullopt);
    // The next scan finds the first read still waiting: no second reader.
    EXPECT_EQ(reads.read({"bos"}, held).at("bos"), std::nullopt);
    EXPECT_EQ(reads.pending(), 1u);

    release.set_value();
    reads.settle();
    EXPECT_EQ(reads.pending(), 0u);
    EXPECT_EQ(started.load(), 1);

    // What it read late is kept for the next scan, which reads nothing.
    EXPECT_EQ(reads.read({"bos"}, held).at("bos"), "late");
    EXPECT_EQ(started.load(), 1);
}

// A claim is read once per connection: the same connection is answered from
// what was kept, a new one (another device number on the path) is read
// again, and a device that is gone is forgotten.
TEST(SlowReads, ReadsOncePerConnection) {
    sysfs::SlowReads reads(1h);
    std::atomic<int> count{0};
    const auto reader = [&count](const std::string& path) {
        return std::optional<std::string>(path + " #" + std::to_string(++count));
    };
    using R = sysfs::SlowReads::Request;
    EXPECT_EQ(reads.read(std::vector<R>{{"a", "5"}, {"b", "7"}}, reader).size(), 2u);
    const int first = count.load();
    auto again = reads.read(std::vector<R>{{"a", "5"}, {"b", "7"}}, reader);
    EXPECT_EQ(count.load(), first);
    auto replugged = reads.read(std::vector<R>{{"a", "6"}, {"b", "7"}}, reader);
    EXPECT_EQ(count.load(), first + 1);
    EXPECT_NE(replugged.at("a"), again.at("a"));
    EXPECT_EQ(replugged.at("b"), again.at("b"));
    reads.read(std::vector<R>{{"a", "6"}}, reader);
    EXPECT_EQ(reads.kept(), 1u); // b unplugged
}

// Threads are few and may fail to start: one worker that starts reads the
// whole batch; none at all leaves every path absent, and the next batch tries
// again.
TEST(SlowReads, FewOrNoThreadsNeverLoseOrInventAClaim) {
    struct Case {
        const char* name;
        int threads; // how many spawns succeed; the rest fail
    };
    for (const Case c : {Case{"one thread", 1}, Case{"none", 0}, Case{"plenty", 100}}) {
        SCOPED_TRACE(c.name);
        int made = 0, asked = 0;
        sysfs::SlowReads reads(1h, [&](std::function<void()> fn) {
            ++asked;
            if (made >= c.threads) return false;
            ++made;
            return sysfs::SlowReads::threadSpawn()(std::move(fn));
        });
        std::vector<std::string> paths;
        for (int i = 0; i < 60; ++i)
            paths.push_back("dev" + std::to_string(i));
        const auto got = reads.read(paths, [](const std::string& p) {
            return std::optional<std::string>("claim of " + p);
        });
        ASSERT_EQ(got.size(), paths.size());
        for (const auto& p : paths)
            EXPECT_EQ(got.at(p),
                      c.threads ? std::optional<std::string>("claim of " + p) : std::nullopt);
        EXPECT_LE(made, int(sysfs::SlowReads::maxWorkers));
        reads.settle();
        EXPECT_EQ(reads.pending(), 0u);
        if (!c.threads) {
            // Still no thread: still absent, never an empty claim.
            const auto x = [](const std::string&) { return std::optional<std::string>("x"); };
            EXPECT_EQ(reads.read({"dev0"}, x).at("dev0"), std::nullopt);
        }
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under an address-space limit (ulimit -v) that leaves room for a few
// thread stacks, 2000 devices' claims are all read.
TEST(SlowReads, ManyDevicesUnderAnAddressSpaceLimit) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long kb = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) kb = std::stol(line.substr(7));
        const rlim_t limit = rlim_t(kb + 48 * 1024) * 1024;
        const rlimit rl{limit, limit};
        if (kb == 0 || setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
        sysfs::SlowReads reads(1h);
        std::vector<std::string> paths;
        for (int i = 0; i < 2000; ++i)
            paths.push_back("dev" + std::to_string(i));
        const auto got =
            reads.read(paths, [](const std::string& p) { return std::optional<std::string>(p); });
        int present = 0;
        for (const auto& [p, v] : got)
            present += v == p;
        _exit(present == 2000 ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "2: no limit could be set; 1: claims went missing";
}
#endif

} // namespace
