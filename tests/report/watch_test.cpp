// --watch: the Watcher on a fake clock, fake notifications and a fake output.
#include "changes/fake/fake_changes.h"
#include "hardware/fake/fake_scan.h"
#include "loop/fake/fake_clock.h"
#include "report/watch.h"

#include <gtest/gtest.h>

namespace {

class FakeOutput : public Output {
public:
    std::vector<std::string> written;
    bool isOpen = true;
    bool failing = false;
    bool write(const std::string& text) override {
        if (failing) return false;
        written.push_back(text);
        return true;
    }
    bool open() const override { return isOpen; }
};

struct Watch : ::testing::Test {
    FakeClock clock;
    FakeScan scan;
    FakeChanges changes;
    FakeOutput out;
    int done = 0;
    // The report is each port's number and uuid: enough to see what was scanned.
    Watcher w{[this] { return scan(); },
              [](const std::vector<PortState>& ports) {
                  std::string s;
                  for (const PortState& p : ports)
                      s += std::to_string(p.number) + ":" + p.uuid + ";";
                  return s;
              },
              out,
              clock,
              changes,
              [this] { ++done; }};

    void at(double t) { clock.advance(t - clock.now()); }
};

TEST_F(Watch, WritesAtStartAndOnlyWhenTheReportChanges) {
    changes.opens = false; // no notifications: the 1 s refresh sees every change
    scan.ports = {PortState(1)};
    w.start();
    EXPECT_EQ(out.written, std::vector<std::string>{"1:;"});
    at(3); // three refreshes, nothing new
    EXPECT_EQ(scan.calls, 4);
    EXPECT_EQ(out.written.size(), 1u);
    scan.ports = {PortState(1, true, "a")};
    at(4); // the 1 s refresh sees it
    scan.ports = {};
    at(5); // an empty report is a report too
    EXPECT_EQ(out.written, (std::vector<std::string>{"1:;", "1:a;", ""}));
    EXPECT_EQ(done, 0);
}

TEST_F(Watch, ANotificationBurstIsOneScanATenthLater) {
    w.start();
    ASSERT_EQ(changes.callbacks.size(), changes.registered.size());
    const int scans = scan.calls;
    scan.ports = {PortState(2, true, "b")};
    at(0.5);
    for (auto& fn : changes.callbacks)
        fn();
    at(0.5999);
    EXPECT_EQ(scan.calls, scans);
    at(0.6);
    EXPECT_EQ(scan.calls, scans + 1);
    EXPECT_EQ(out.written.back(), "2:b;");
}

TEST_F(Watch, AClosedOutputEndsItOnceAndStopsScanning) {
    struct End {
        const char* how;
        bool closedWhileIdle;
    };
    for (const End e : {End{"reader gone while idle", true}, End{"write fails", false}}) {
        SCOPED_TRACE(e.how);
        FakeClock clock;
        FakeScan scan;
        FakeChanges changes;
        FakeOutput out;
        int done = 0;
        int n = 0;
        Watcher w([&] { return scan(); }, [&](const auto&) { return std::to_string(++n); }, out,
                  clock, changes, [&] { ++done; });
        w.start();
        if (e.closedWhileIdle)
            out.isOpen = false;
        else
            out.failing = true;
        clock.advance(Refresher::idleInterval); // the safety refresh finds it
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(w.finished());
        const int scans = scan.calls;
        clock.advance(5);
        changes.callbacks[0]();
        clock.advance(1);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(scan.calls, scans);
        EXPECT_EQ(out.written, std::vector<std::string>{"1"});
    }
}

// A hang-up of the output or the parent's end arrives as stop(), between
// refreshes: it ends the watch at once, with no clock moving.
TEST_F(Watch, StopEndsItAtOnceAndForGood) {
    scan.ports = {PortState(1)};
    w.start();
    w.stop();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(w.finished());
    w.stop(); // a second notice (the reader and the parent both gone)
    EXPECT_EQ(done, 1);
    const int scans = scan.calls;
    scan.ports = {PortState(1, true, "a")};
    at(5);
    EXPECT_EQ(scan.calls, scans);
    EXPECT_EQ(out.written.size(), 1u);
}

// Without a notice of the parent's end, the refresh asks: a parent gone
// before the first report means nothing is written at all.
TEST_F(Watch, AParentGoneIsNoticedByTheNextRefresh) {
    bool gone = false;
    w.parentGone = [&] { return gone; };
    w.start();
    EXPECT_EQ(out.written.size(), 1u);
    gone = true;
    scan.ports = {PortState(3, true, "c")};
    at(Refresher::idleInterval);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(out.written.size(), 1u);

    FakeClock clock2;
    FakeChanges changes2;
    FakeOutput out2;
    int done2 = 0;
    Watcher early([&] { return scan(); }, [](const auto&) { return std::string("x"); }, out2,
                  clock2, changes2, [&] { ++done2; });
    early.parentGone = [] { return true; };
    early.start();
    EXPECT_TRUE(early.finished());
    EXPECT_EQ(done2, 1);
    EXPECT_TRUE(out2.written.empty());
}

} // namespace

namespace {

// Idle, with notifications, the report is looked at once a minute; a change
// that a notification brings is followed every second for the tracking
// window, and then the minute again.
TEST_F(Watch, IdleOnceAMinuteAndEverySecondAfterAChange) {
    scan.ports = {PortState(1)};
    w.start();
    EXPECT_EQ(clock.pending(), 1u);
    at(59.9);
    EXPECT_EQ(scan.calls, 1);
    at(60);
    EXPECT_EQ(scan.calls, 2);

    scan.ports = {PortState(1, true, "a")};
    changes.callbacks[0]();
    at(60.1);
    EXPECT_EQ(out.written.back(), "1:a;");
    EXPECT_EQ(w.refresher.period(), Refresher::interval);
    at(65.1);
    EXPECT_EQ(scan.calls, 3 + 5);
    at(70);
    EXPECT_EQ(w.refresher.period(), Refresher::idleInterval);
    const int settled = scan.calls;
    at(128);
    EXPECT_EQ(scan.calls, settled);
    EXPECT_EQ(clock.pending(), 1u);
}

// Notifications that stop for good leave the look every second.
TEST_F(Watch, NotificationsThatFailBringBackTheSecond) {
    w.start();
    EXPECT_EQ(w.refresher.period(), Refresher::idleInterval);
    ::testing::internal::CaptureStderr();
    changes.failure("gone");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.refresher.period(), Refresher::interval);
    at(3);
    EXPECT_EQ(scan.calls, 4);
}

} // namespace
