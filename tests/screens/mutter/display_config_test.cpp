// The built-in panel on GNOME, where Xwayland names every screen XWAYLAND<n>:
// mutter's DisplayConfig says which monitor is built in and where it lies, and
// the cards go there.
#include "screens/mutter/display_config.h"

#include "screens/geometry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace {

using geom::Rect;

mutter::Monitor monitor(std::string connector, int w, int h, bool builtIn = false) {
    return {std::move(connector), builtIn, w, h};
}
mutter::Logical logical(int x, int y, std::string connector, bool primary = false, double scale = 1,
                        unsigned transform = 0) {
    return {x, y, scale, transform, primary, {std::move(connector)}};
}

// A notebook (eDP-1, 1512 x 982) right of an external primary monitor
// (DP-1, 2560 x 1440), as Qt reports them under Xwayland (y up from the
// primary's bottom-left).
geom::Screens xwayland() {
    return {{{"XWAYLAND0", Rect{0, 0, 2560, 1440}, false},
             {"XWAYLAND1", Rect{2560, 458, 1512, 982}, false}},
            0};
}

struct LayoutCase {
    const char* name;
    mutter::State state;
    geom::Screens screens;
    std::optional<std::size_t> builtIn; // index into screens; none: unchanged
};

class MutterLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MutterLayout, MarksTheScreenWhereTheBuiltInMonitorLies) {
    const auto& c = GetParam();
    const geom::Screens out = mutter::apply(c.screens, c.state);
    ASSERT_EQ(out.list.size(), c.screens.list.size());
    EXPECT_EQ(out.main, c.screens.main);
    for (std::size_t i = 0; i < out.list.size(); ++i) {
        EXPECT_EQ(out.list[i].frame, c.screens.list[i].frame);
        const bool expect = c.builtIn ? i == *c.builtIn : c.screens.list[i].builtIn;
        EXPECT_EQ(out.list[i].builtIn, expect) << out.list[i].name;
    }
    if (c.builtIn) {
        EXPECT_EQ(out.list[*c.builtIn].name, "eDP-1");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MutterLayout,
    ::testing::Values(
        LayoutCase{"PanelRightOfAnExternalPrimary",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 1512, 982, true)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1")}},
                   xwayland(),
                   1},
        // The panel at scale 2: 3024 x 1964 pixels are 1512 x 982 in the layout.
        LayoutCase{"ScaledPanel",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 3024, 1964, true)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1", false, 2)}},
                   xwayland(),
                   1},
        // The panel below the primary, the primary not at the layout's origin.
        LayoutCase{"PanelBelowThePrimary",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 1512, 982, true)},
                    {logical(100, 0, "DP-1", true), logical(0, 1440, "eDP-1")}},
                   {{{"XWAYLAND0", Rect{0, 0, 2560, 1440}, false},
                     {"XWAYLAND1", Rect{-100, -982, 1512, 982}, false}},
                    0},
                   1},
        // A panel turned on its side: 982 wide in the layout.
        LayoutCase{"PortraitPanel",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 1512, 982, true)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1", false, 1, 1)}},
                   {{{"XWAYLAND0", Rect{0, 0, 2560, 1440}, false},
                     {"XWAYLAND1", Rect{2560, -72, 982, 1512}, false}},
                    0},
                   1},
        // Built in by its name's looks, but mutter knows better.
        LayoutCase{"NameSaysBuiltInMutterSaysNot",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 1512, 982, true)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1")}},
                   {{{"eDP-2", Rect{0, 0, 2560, 1440}, true},
                     {"XWAYLAND1", Rect{2560, 458, 1512, 982}, false}},
                    0},
                   1},
        LayoutCase{"NoBuiltInMonitor",
                   {{monitor("DP-1", 2560, 1440), monitor("HDMI-1", 1512, 982)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "HDMI-1")}},
                   xwayland(),
                   std::nullopt},
        LayoutCase{"NoScreenWhereThePanelLies",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 1512, 982, true)},
                    {logical(0, 0, "DP-1", true), logical(0, 1440, "eDP-1")}},
                   xwayland(),
                   std::nullopt},
        LayoutCase{"NoPrimary",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 1512, 982, true)},
                    {logical(0, 0, "DP-1"), logical(2560, 0, "eDP-1")}},
                   xwayland(),
                   std::nullopt},
        LayoutCase{"NoCurrentMode",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 0, 0, true)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1")}},
                   xwayland(),
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A private session bus with a fake DisplayConfig on it
// (display_config_mock.py: eDP-1 right of the primary DP-1).
class FakeMutter : public ::testing::Test {
protected:
    void SetUp() override {
        daemon.setProgram("dbus-daemon");
        daemon.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(10000)) << "dbus-daemon did not start";
        QByteArray out;
        while (!out.contains('\n') && daemon.waitForReadyRead(10000))
            out += daemon.readAllStandardOutput();
        address = QString::fromUtf8(out.trimmed());
        ASSERT_FALSE(address.isEmpty());
        static std::atomic<int> count{0};
        name = QStringLiteral("fake-mutter-%1").arg(count++);
        bus = QDBusConnection::connectToBus(address, name);
        ASSERT_TRUE(bus.isConnected());
    }
    void TearDown() override {
        for (QProcess* p : {&mock, &daemon}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
        QDBusConnection::disconnectFromBus(name);
    }

    void startMock() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        mock.setProcessEnvironment(env);
        mock.setProgram("/usr/bin/python3");
        mock.setArguments({"-m", "dbusmock", "--session", "-t",
                           PLUGSCOPE_SOURCE_DIR "/tests/screens/mutter/display_config_mock.py"});
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start();
        ASSERT_TRUE(mock.waitForStarted(10000));
        ASSERT_TRUE(until([&] {
            return bus.interface()->isServiceRegistered("org.gnome.Mutter.DisplayConfig").value();
        })) << "the fake DisplayConfig did not start";
    }

    // Runs the event loop until `done`, for at most a few seconds.
    static bool until(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The right-back port's card on the screen the cards use.
    static std::optional<Rect> rightCard(const ScreenSource& s) {
        const auto screen = geom::pick(s.screens());
        if (!screen) return std::nullopt;
        PortState p(2, true, "u", "right-back");
        return geom::frame(p, screen->frame);
    }

    QProcess daemon, mock;
    QString address, name;
    QDBusConnection bus{QString()};
    FixedScreens qt{xwayland()};
};

TEST_F(FakeMutter, TheRightSideCardGoesOnTheNotebookPanelAndFollowsItsMoves) {
    startMock();
    MutterScreens screens(qt, bus);
    ASSERT_TRUE(screens.answered());
    // The panel's right edge is at 2560 + 1512; the card 420 wide, 150 up.
    EXPECT_EQ(rightCard(screens), (Rect{4072 - 420, 458 + 150, 420, 100}));

    // The panel moves below the primary; Qt's screens follow, and mutter says so.
    qt.set({{{"XWAYLAND0", Rect{0, 0, 2560, 1440}, false},
             {"XWAYLAND1", Rect{0, -982, 1512, 982}, false}},
            0});
    QDBusMessage move = QDBusMessage::createMethodCall("org.gnome.Mutter.DisplayConfig",
                                                       "/org/gnome/Mutter/DisplayConfig",
                                                       "org.freedesktop.DBus.Mock", "MovePanel");
    move << 0 << 1440;
    ASSERT_EQ(bus.call(move).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(until([&] {
        return rightCard(screens) == Rect{1512 - 420, -982 + 150, 420, 100};
    })) << "the card did not follow MonitorsChanged";
}

TEST_F(FakeMutter, WithoutMutterTheCardsStayWhereTheyWere) {
    MutterScreens screens(qt, bus);
    EXPECT_FALSE(screens.answered());
    // On the primary screen, as without the interface.
    EXPECT_EQ(rightCard(screens), (Rect{2560 - 420, 150, 420, 100}));
    EXPECT_EQ(screens.screens().list[1].name, "XWAYLAND1");
}

} // namespace
