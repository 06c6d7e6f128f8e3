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

#include "support/qt_until.h"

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

TEST(MutterXwaylandScale, TheLargestScaleRoundedUpInTheLogicalLayoutOnly) {
    const mutter::State mixed{{},
                              {logical(0, 0, "DP-1", true), logical(0, 0, "eDP-1", false, 1.25)}};
    EXPECT_EQ(mutter::xwaylandScale(mixed), 2);
    const mutter::State two{{}, {logical(0, 0, "eDP-1", true, 2)}};
    EXPECT_EQ(mutter::xwaylandScale(two), 2);
    const mutter::State one{{}, {logical(0, 0, "eDP-1", true, 1)}};
    EXPECT_EQ(mutter::xwaylandScale(one), 1);
    mutter::State physical = mixed;
    physical.physical = true;
    EXPECT_EQ(mutter::xwaylandScale(physical), 1);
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
        // mutter 48+ with Xwayland scaling natively (xwayland-native-scaling,
        // GNOME 50's default): the panel at 125 % is 2304 x 1440 in the
        // layout, Xwayland's pixels are layout points times 2.
        LayoutCase{"XwaylandScalingNatively",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 2880, 1800, true)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1", false, 1.25)},
                    false},
                   {{{"XWAYLAND0", Rect{0, 0, 5120, 2880}, false},
                     {"XWAYLAND1", Rect{5120, 0, 4608, 2880}, false}},
                    0},
                   1},
        // The same with the feature off: Xwayland sees the layout points.
        LayoutCase{"XwaylandInLayoutPoints",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 2880, 1800, true)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1", false, 1.25)},
                    false},
                   {{{"XWAYLAND0", Rect{0, 0, 2560, 1440}, false},
                     {"XWAYLAND1", Rect{2560, 0, 2304, 1440}, false}},
                    0},
                   1},
        // In the physical layout Xwayland never scales: no factor to try.
        LayoutCase{"PhysicalLayoutTakesNoFactor",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 1512, 982, true)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1", false, 2)},
                    true},
                   {{{"XWAYLAND0", Rect{0, 0, 5120, 2880}, false},
                     {"XWAYLAND1", Rect{5120, -1036, 3024, 1964}, false}},
                    0},
                   std::nullopt},
        // A mutter that flags no monitor built in: the panel by its connector.
        LayoutCase{"NoneFlaggedThePanelByItsConnector",
                   {{monitor("DP-1", 2560, 1440), monitor("eDP-1", 1512, 982)},
                    {logical(0, 0, "DP-1", true), logical(2560, 0, "eDP-1")}},
                   xwayland(),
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

    void startMock(const char* reply = nullptr) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        mock.setProcessEnvironment(env);
        mock.setProgram("/usr/bin/python3");
        QStringList args{"-m", "dbusmock", "--session", "-t",
                         PLUGSCOPE_SOURCE_DIR "/tests/screens/mutter/display_config_mock.py"};
        if (reply)
            args << "-p"
                 << QStringLiteral(R"({"reply": "%1/tests/screens/mutter/replies/%2"})")
                        .arg(PLUGSCOPE_SOURCE_DIR, reply);
        mock.setArguments(args);
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start();
        ASSERT_TRUE(mock.waitForStarted(10000));
        ASSERT_TRUE(until([&] {
            return bus.interface()->isServiceRegistered("org.gnome.Mutter.DisplayConfig").value();
        })) << "the fake DisplayConfig did not start";
    }

    static bool until(const std::function<bool()>& done) { return support::until(done); }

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

// What mutter answered, recorded (GNOME 43 here, headless: virtual monitors
// Meta-N, none built in) or written after the interface of a later release
// (GNOME 48: more keys; a panel at 125 %), and one with keys of types no
// mutter sends. Each with the screens Qt sees under Xwayland.
struct Reply {
    const char* name;
    const char* file;
    geom::Screens qt;
    std::optional<std::string> panel; // the screen named and marked built in
    std::size_t at = 0;               // its index
};

class RecordedReply : public FakeMutter, public ::testing::WithParamInterface<Reply> {};

TEST_P(RecordedReply, IsReadAndPutsTheCardsOnThePanel) {
    const Reply& r = GetParam();
    startMock(r.file);
    qt.set(r.qt);
    MutterScreens screens(qt, bus);
    ASSERT_TRUE(screens.answered()) << "the reply was not taken";
    const geom::Screens out = screens.screens();
    ASSERT_EQ(out.list.size(), r.qt.list.size());
    for (std::size_t i = 0; i < out.list.size(); ++i) {
        const bool panel = r.panel && i == r.at;
        EXPECT_EQ(out.list[i].builtIn, panel) << out.list[i].name;
        EXPECT_EQ(out.list[i].name, panel ? *r.panel : r.qt.list[i].name);
    }
    // The cards go on the panel, else on the primary screen.
    EXPECT_EQ(geom::pick(out)->frame, r.qt.list[r.panel ? r.at : *r.qt.main].frame);
}

INSTANTIATE_TEST_SUITE_P(Replies, RecordedReply,
                         ::testing::Values(Reply{"Gnome43Headless",
                                                 "gnome-43-headless.json",
                                                 {{{"XWAYLAND0", Rect{0, 0, 1512, 982}, false}}, 0},
                                                 std::nullopt},
                                           Reply{"Gnome43TwoVirtualMonitorsLogicalLayout",
                                                 "gnome-43-logical-two.json",
                                                 {{{"XWAYLAND0", Rect{0, 0, 1920, 1080}, false},
                                                   {"XWAYLAND1", Rect{1920, 98, 1512, 982}, false}},
                                                  0},
                                                 std::nullopt},
                                           Reply{"Gnome48ScaledPanel",
                                                 "gnome-48-scaled-panel.json",
                                                 {{{"XWAYLAND0", Rect{0, 0, 2560, 1440}, false},
                                                   {"XWAYLAND1", Rect{2560, 0, 2304, 1440}, false}},
                                                  0},
                                                 "eDP-1",
                                                 1},
                                           Reply{"Gnome48ScaledPanelXwaylandNative",
                                                 "gnome-48-scaled-panel.json",
                                                 {{{"XWAYLAND0", Rect{0, 0, 5120, 2880}, false},
                                                   {"XWAYLAND1", Rect{5120, 0, 4608, 2880}, false}},
                                                  0},
                                                 "eDP-1",
                                                 1},
                                           // "is-builtin" as a string on DP-1 and as an array on
                                           // eDP-1 count for nothing, so the panel is found by its
                                           // connector; "layout-mode" as a string is as if absent.
                                           Reply{"KeysOfOtherTypes", "odd-types.json", xwayland(),
                                                 "eDP-1", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeMutter, WithoutMutterTheCardsStayWhereTheyWere) {
    MutterScreens screens(qt, bus);
    EXPECT_FALSE(screens.answered());
    // On the primary screen, as without the interface.
    EXPECT_EQ(rightCard(screens), (Rect{2560 - 420, 150, 420, 100}));
    EXPECT_EQ(screens.screens().list[1].name, "XWAYLAND1");
}

} // namespace
