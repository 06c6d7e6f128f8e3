// Change notifications: every class registered, a burst coalesced into one
// refresh, and the look every second only while there is a reason for it.
#include "app_fixture.h"
#include "loop/loop.h"

#include <sstream>
#include <thread>

TEST_F(App, ListenRegistersEveryClassForAppearanceAndRemoval) {
    launch();
    const std::vector<std::pair<std::string, std::string>> expected{
        {"IOUSBHostDevice", "IOServiceFirstMatch"},
        {"IOUSBHostDevice", "IOServiceTerminate"},
        {"IOPortTransportComponentCCUSBPDSOPp", "IOServiceFirstMatch"},
        {"IOPortTransportComponentCCUSBPDSOPp", "IOServiceTerminate"},
        {"IOPortTransportState", "IOServiceFirstMatch"},
        {"IOPortTransportState", "IOServiceTerminate"},
        {"IOUSBHostInterface", "IOServiceFirstMatch"},
        {"IOUSBHostInterface", "IOServiceTerminate"},
        {"IOMedia", "IOServiceFirstMatch"},
        {"IOMedia", "IOServiceTerminate"},
        {"IOPMPowerSource", "IOServiceFirstMatch"},
        {"IOPMPowerSource", "IOServiceTerminate"},
        {"IODisplayConnect", "IOServiceFirstMatch"},
        {"IODisplayConnect", "IOServiceTerminate"},
        {"IOThunderboltSwitch", "IOServiceFirstMatch"},
        {"IOThunderboltSwitch", "IOServiceTerminate"},
        {"IOUSBPDPowerObject", "IOServiceFirstMatch"},
        {"IOUSBPDPowerObject", "IOServiceTerminate"},
        {"IOMountTable", "IOServiceFirstMatch"},
        {"IOMountTable", "IOServiceTerminate"}};
    EXPECT_EQ(changes.registered, expected);
    EXPECT_TRUE(d->notify);
    EXPECT_EQ(d->iters.size(), expected.size());
}

TEST_F(App, TenNotificationsMakeOneRefreshATenthAfterTheFirst) {
    launch();
    const int scans = scan.calls;
    at(0.3);
    for (int i = 0; i < 10; ++i) {
        changes.callbacks[i % 6]();
        at(0.3 + 0.009 * (i + 1));
    }
    at(0.3999);
    EXPECT_EQ(scan.calls, scans);
    EXPECT_TRUE(d->pending);
    at(0.4);
    EXPECT_EQ(scan.calls, scans + 1);
    EXPECT_FALSE(d->pending);
    // A notification after that schedules one more.
    changes.callbacks[0]();
    at(0.5);
    EXPECT_EQ(scan.calls, scans + 2);
    at(0.99);
    EXPECT_EQ(scan.calls, scans + 2);
}

TEST_F(App, ANotificationRefreshShowsThePluggedInCard) {
    launch({PortState(1)});
    scan.ports = {disk(1, "a")};
    changes.callbacks[0]();
    at(0.1);
    EXPECT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
}

TEST_F(App, AFailedRegistrationIsSkipped) {
    changes.failing = 2;
    launch();
    EXPECT_EQ(d->iters.size(), changes.registered.size() - 1);
    const int scans = scan.calls;
    changes.callbacks[4]();
    at(0.1);
    EXPECT_EQ(scan.calls, scans + 1);
}

TEST_F(App, WithoutNotificationsItSaysSoOnceAndKeepsRefreshingEverySecond) {
    changes.opens = false;
    changes.why = "no udev";
    ::testing::internal::CaptureStderr();
    launch({PortState(1)});
    const std::string err = ::testing::internal::GetCapturedStderr();
    const auto line = err.find("plugscope: no hardware change notifications (no udev)");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(err.find("plugscope:", line + 1), std::string::npos); // once
    EXPECT_FALSE(d->notify);
    EXPECT_TRUE(d->iters.empty());
    scan.ports = {disk(1, "a")};
    at(1);
    EXPECT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
}

TEST_F(App, NoChangesSourceIsQuiet) {
    NoChanges none;
    ::testing::internal::CaptureStderr();
    Delegate quiet([] { return std::vector<PortState>{}; }, cards, clock, pointer, none, loginItem,
                   [](const std::string&) {});
    quiet.applicationDidFinishLaunching();
    // Nothing about changes; the offscreen platform has no tray host, which
    // is said, and only that.
    std::istringstream err(::testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(err, line);) {
        if (line.find("no tray host") == std::string::npos &&
            line.find("kein Infobereich") == std::string::npos) {
            EXPECT_EQ(line.find("plugscope:"), std::string::npos) << line;
        }
    }
    EXPECT_FALSE(quiet.notify);
}

TEST(MainThread, ACallbackOffTheMainThreadIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mainThread("here"); // fine on the main thread
    EXPECT_DEATH(
        {
            std::thread t([] { mainThread("refresh timer"); });
            t.join();
        },
        "refresh timer called off the main thread");
}

// Idle, with notifications, the only timer is the safety refresh once a
// minute; a notification that brings a new connection brings back the look
// every second for the connection's tracking window and the card's time,
// and then the minute again.
TEST_F(App, IdleOnlyTheMinuteRefreshAndANewConnectionBringsBackTheSecond) {
    launch({PortState(1), disk(2, "established")});
    const int scans = scan.calls;
    EXPECT_EQ(clock.pending(), 1u);
    EXPECT_EQ(d->refresher.period(), Delegate::idleInterval);
    at(59.9);
    EXPECT_EQ(scan.calls, scans);
    at(60);
    EXPECT_EQ(scan.calls, scans + 1);
    EXPECT_EQ(clock.pending(), 1u);

    scan.ports = {disk(1, "a"), disk(2, "established")};
    changes.callbacks[0]();
    at(60.1);
    EXPECT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
    EXPECT_EQ(d->refresher.period(), Delegate::refreshInterval);
    const int plugged = scan.calls;
    at(65.1);
    EXPECT_EQ(scan.calls, plugged + 5); // every second
    at(70);
    EXPECT_TRUE(d->connectedAt.empty());
    EXPECT_EQ(d->refresher.period(), Delegate::idleInterval);
    const int settled = scan.calls;
    at(69.2 + 59.5);
    EXPECT_EQ(scan.calls, settled);
    EXPECT_EQ(clock.pending(), 1u);
}

// A pointer resting at a port's edge is a reason to look every second.
TEST_F(App, APointerAtTheEdgeBringsBackTheSecond) {
    launch({disk(1, "a")});
    EXPECT_EQ(d->refresher.period(), Delegate::idleInterval);
    const auto e = cards.edge(scan.ports[0]);
    ASSERT_TRUE(e);
    pointer.move({e->x + 0.5, e->y + 0.5});
    EXPECT_EQ(d->refresher.period(), Delegate::refreshInterval);
}
