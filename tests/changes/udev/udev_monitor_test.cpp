// The tray application's change detection on real uevents: a umockdev testbed
// stands in for sysfs and for the kernel's uevent socket, UdevChanges reads
// its libudev monitor on the Qt event loop, the Delegate coalesces and scans
// the testbed's tree with the sysfs registry. Time is the fake clock's: the
// events are real, the 0.1 s and 1 s are moved by hand.

// GLib before Qt: Qt's "signals" keyword would clash with a GLib field name.
#include <umockdev.h>

#include "changes/udev/udev_changes.h"
#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "loop/qt/qt_loop.h"
#include "tray/delegate.h"
#include "tray/fakes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

std::string take(gchar* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

struct Testbed : ::testing::Test {
    UMockdevTestbed* tb = nullptr;
    std::string root; // the testbed's directory: its sys/ is what /sys shows
    std::string port; // device paths ("/sys/devices/...")
    std::string hub;
    std::uint64_t sent = 0; // uevents of subsystems the monitor listens to

    FakeClock clock;
    RecordingCards cards{clock};
    FakePointer pointer;
    FakeLogin loginItem;
    QtLoop loop;
    UdevChanges changes{loop};
    int scans = 0;
    std::unique_ptr<Delegate> d;

    // A notebook with one Type-C port on the left whose USB 2 root port
    // (usb1-port1) is linked to it, as the kernel lays them out.
    void SetUp() override {
        tb = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment());
        root = take(umockdev_testbed_get_root_dir(tb));
        port = add("typec", "port0", "", {{"physical_location/panel", "left"}}, "typec_port");
        hub = add("usb", "usb1", "", {{"speed", "480"}}, "usb_device");
        const std::string iface =
            add("usb", "1-0:1.0", hub, {{"usb1-port1/location", "1"}}, "usb_interface");
        umockdev_testbed_set_attribute_link(tb, iface.c_str(), "usb1-port1/connector",
                                            "../../../port0");
        deliver();
    }
    void TearDown() override {
        d.reset();
        if (tb) g_object_unref(tb);
    }

    // Adds a device; umockdev announces it with an "add" uevent.
    std::string add(const char* subsystem, const char* name, const std::string& parent, Attrs attrs,
                    const char* devtype) {
        std::vector<const char*> a;
        for (const auto& [k, v] : attrs) {
            a.push_back(k);
            a.push_back(v);
        }
        a.push_back(nullptr);
        const char* props[] = {"DEVTYPE", devtype, nullptr};
        const std::string path = take(umockdev_testbed_add_devicev(
            tb, subsystem, name, parent.empty() ? nullptr : parent.c_str(),
            const_cast<gchar**>(a.data()), const_cast<gchar**>(props)));
        EXPECT_FALSE(path.empty()) << name;
        ++sent;
        // The Type-C class lists its objects in sys/class/typec, which
        // umockdev does not make.
        if (std::string_view(subsystem) == "typec") {
            const std::string cls = root + "/sys/class/typec";
            std::filesystem::create_directories(cls);
            std::filesystem::create_symlink("../.." + path.substr(4), cls + "/" + name);
        }
        return path;
    }
    void uevent(const std::string& path, const char* action) {
        umockdev_testbed_uevent(tb, path.c_str(), action);
        ++sent;
    }
    // Announced first, then gone, as the kernel does it.
    void remove(const std::string& path) {
        uevent(path, "remove");
        const std::string name = path.substr(path.rfind('/') + 1);
        std::error_code e;
        std::filesystem::remove(root + "/sys/class/typec/" + name, e);
        umockdev_testbed_remove_device(tb, path.c_str());
    }
    std::string plug() {
        return add("typec", "port0-partner", port, {{"type", "unknown"}}, "typec_partner");
    }

    // Runs the event loop until the monitor has read every uevent sent so far.
    void deliver() {
        if (!d) return; // nothing listens before launch
        QTimer tick;    // wakes the loop now and then, so the deadline is seen
        tick.start(50);
        const QDeadlineTimer deadline(10000);
        while (changes.events() < sent && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_EQ(changes.events(), sent);
    }

    void launch() {
        d = std::make_unique<Delegate>(
            [this] {
                ++scans;
                reg::SysfsRegistry registry(root);
                return Hardware::scan(registry);
            },
            cards, clock, pointer, changes, loginItem, [](const std::string&) {});
        d->applicationDidFinishLaunching();
        ASSERT_TRUE(d->notify) << changes.error();
        ASSERT_EQ(d->iters.size(), 20u); // every class, appearance and removal
        sent = changes.events();         // the testbed's earlier events never reached it
    }
    void at(double t) { clock.advance(t - clock.now()); }
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const auto& c : cards.take())
            out.push_back(c.what + " " + std::to_string(c.n) +
                          (c.what == "show" ? (c.settled ? " settled" : " fresh") : ""));
        return out;
    }
    // The monitor's socket, found by the name umockdev binds it to ("event<fd>").
    int monitorFd() const {
        int fd = -1;
        for (const auto& e : std::filesystem::directory_iterator(root)) {
            const std::string n = e.path().filename();
            if (n.rfind("event", 0) == 0) fd = std::stoi(n.substr(5));
        }
        return fd;
    }
};

using Calls = std::vector<std::string>;

TEST_F(Testbed, APartnerAndAUsbDeviceComingAndGoingEachMakeOneScanATenthLater) {
    launch();
    EXPECT_EQ(scans, 1);
    ASSERT_EQ(d->ports.size(), 1u);
    EXPECT_FALSE(d->ports[0].active);

    // Each step: what the testbed does, then what the next scan sees.
    struct Step {
        const char* what;
        std::function<void()> act;
        Calls cards;
        bool active;
        std::size_t devices;
    };
    std::string partner, stick;
    const Step steps[] = {
        {"partner appears", [&] { partner = plug(); }, {"show 1 fresh"}, true, 0},
        {"USB stick appears",
         [&] {
             stick = add("usb", "1-1", hub, {{"speed", "480"}, {"product", "Stick"}}, "usb_device");
             add("usb", "1-1:1.0", stick, {{"bInterfaceClass", "08"}}, "usb_interface");
         },
         {"show 1 fresh"},
         true,
         1},
        {"USB stick goes", [&] { remove(stick); }, {"show 1 fresh"}, true, 0},
        {"partner goes", [&] { remove(partner); }, {"hide 1"}, false, 0},
    };
    double t = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int before = scans;
        s.act();
        deliver();
        t += 0.2;
        at(t - 0.1001);
        EXPECT_EQ(scans, before) << "no scan before the tenth of a second";
        at(t - 0.1);
        EXPECT_EQ(scans, before + 1);
        EXPECT_EQ(calls(), s.cards);
        ASSERT_EQ(d->ports.size(), 1u);
        EXPECT_EQ(d->ports[0].active, s.active);
        EXPECT_EQ(d->ports[0].devices.size(), s.devices);
        at(t);
        EXPECT_EQ(scans, before + 1);
    }
    EXPECT_EQ(d->ports[0].devices.size(), 0u);
}

TEST_F(Testbed, TheStickSeenByTheScanIsTheOneTheTestbedHolds) {
    launch();
    plug();
    add("usb", "1-1", hub, {{"speed", "480"}, {"product", "Stick"}}, "usb_device");
    deliver();
    at(0.1);
    ASSERT_EQ(d->ports.size(), 1u);
    ASSERT_EQ(d->ports[0].devices.size(), 1u);
    EXPECT_EQ(d->ports[0].devices[0].name, "Stick");
    EXPECT_EQ(d->ports[0].devices[0].bps, 480e6);
    EXPECT_EQ(d->ports[0].speedText(), "480 Mb/s");
}

// 500 change events within one second, as UCSI firmware sends after resume:
// the monitor reads them in as many wake-ups as they arrive in batches, the
// Delegate scans once per tenth of a second at most, and nothing runs once
// they stop.
TEST_F(Testbed, AStormOf500ChangesWithinASecondMakesAFewScansAndNoBusyLoop) {
    launch();
    const std::string partner = plug();
    deliver();
    at(0.1);
    calls();
    const int scans0 = scans;
    const auto wakeups0 = changes.wakeups(), events0 = changes.events();
    const double t0 = clock.now();

    // umockdev hands events over without waiting and gives up when the
    // receiving socket holds 10, so they go in batches of 10, each read
    // before the next: 50 batches, 20 ms apart.
    constexpr int storm = 500, batch = 10;
    for (int i = 0; i < storm; ++i) {
        uevent(partner, "change");
        if (i % batch == batch - 1) {
            deliver();
            at(t0 + 0.002 * (i + 1));
        }
    }
    at(t0 + 1.1); // the last coalesced scan is due

    EXPECT_EQ(changes.events() - events0, std::uint64_t(storm));
    EXPECT_LE(changes.wakeups() - wakeups0, std::uint64_t(storm / batch))
        << "one per batch at most";
    // One scan per tenth of a second while the storm lasts, plus the secondly
    // refresh; never one per event.
    EXPECT_GE(scans - scans0, 8);
    EXPECT_LE(scans - scans0, 12);
    EXPECT_EQ(calls(), Calls{}) << "the same partner: no new card";

    // Quiet again: the loop does not come back to the socket.
    const auto wakeups = changes.wakeups();
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(changes.wakeups(), wakeups);
}

TEST_F(Testbed, AMonitorWhoseSocketBreaksIsGivenUpOnceAndTheSecondlyRefreshGoesOn) {
    launch();
    const int fd = monitorFd();
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    ASSERT_TRUE(S_ISSOCK(st.st_mode));
    // umockdev would abort sending to it now: take its name away first.
    ASSERT_EQ(unlink((root + "/event" + std::to_string(fd)).c_str()), 0);
    ASSERT_EQ(shutdown(fd, SHUT_RDWR), 0); // readable for good, nothing to read

    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(changes.wakeups(), 1u) << "given up at the first wake-up, not polled again";
    const std::string line = "plugscope: hardware change notifications stopped (udev monitor: "
                             "the socket was shut down); checking every second\n";
    EXPECT_EQ(err, line);
    EXPECT_EQ(changes.error(), "udev monitor: the socket was shut down");

    // No event reaches the program now; the once-a-second refresh sees the plug.
    plug();
    at(0.5);
    EXPECT_EQ(calls(), Calls{});
    at(1);
    EXPECT_EQ(calls(), Calls{"show 1 fresh"});
}

} // namespace
