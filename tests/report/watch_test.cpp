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
    ASSERT_EQ(changes.callbacks.size(), 6u);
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
        clock.advance(1);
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

} // namespace
