// Reads that can wait in the kernel run off the caller's thread: a read that
// does not finish within the bound is absent, is not started again while it
// waits, and is read afresh once it has finished. Held reads are released by
// the test itself; nothing sleeps.

#include "hardware/sysfs/slow_reads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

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

    // Once it has finished, the path is read again.
    sysfs::SlowReads patient(1h);
    EXPECT_EQ(patient.read({"bos"}, held).at("bos"), "late");
    EXPECT_EQ(started.load(), 2);
}

} // namespace
