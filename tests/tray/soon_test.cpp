// Change notifications: six registrations, a burst coalesced into one refresh.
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
        {"IOPortTransportState", "IOServiceTerminate"}};
    EXPECT_EQ(changes.registered, expected);
    EXPECT_TRUE(d->notify);
    EXPECT_EQ(d->iters.size(), 6u);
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
    EXPECT_EQ(d->iters.size(), 5u);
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
