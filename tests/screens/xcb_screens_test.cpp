// XcbScreens: RandR monitors and the Xft.dpi resource to the cards' screens,
// and, on a real X server, the same screens as Qt's own.

#include "screens/qt/qt_screens.h"
#include "screens/randr/xcb_screens.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Monitor = XcbScreens::Monitor;

struct MonitorCase {
    const char* name;
    std::vector<Monitor> monitors;
    int dpi;
    geom::Screens expected;
};

class FromMonitors : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(FromMonitors, LaysOutScreensAsQtDoes) {
    const auto& c = GetParam();
    const geom::Screens s = XcbScreens::fromMonitors(c.monitors, c.dpi, 3000, 2000);
    ASSERT_EQ(s.list.size(), c.expected.list.size());
    EXPECT_EQ(s.main, c.expected.main);
    for (std::size_t i = 0; i < s.list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.list[i].name, c.expected.list[i].name);
        EXPECT_EQ(s.list[i].frame, c.expected.list[i].frame);
        EXPECT_EQ(s.list[i].builtIn, c.expected.list[i].builtIn);
    }
}

const MonitorCase monitorCases[] = {
    {"OneScreen", {{"eDP-1", 0, 0, 1512, 982, true}}, 0, {{{"eDP-1", {0, 0, 1512, 982}, true}}, 0}},
    // The primary comes first and anchors the coordinates, wherever the
    // server lists it; X's y down becomes y up from the primary's bottom.
    {"PrimaryListedSecond",
     {{"eDP-1", 2560, 200, 1920, 1080, false}, {"HDMI-1", 0, 0, 2560, 1440, true}},
     0,
     {{{"HDMI-1", {0, 0, 2560, 1440}, false}, {"eDP-1", {2560, 160, 1920, 1080}, true}}, 0}},
    // No primary flagged: the first one is the main screen.
    {"NoPrimary",
     {{"DP-2", 1920, 0, 1920, 1080, false}, {"LVDS-1", 0, 300, 1280, 800, false}},
     0,
     {{{"DP-2", {0, 0, 1920, 1080}, false}, {"LVDS-1", {-1920, -20, 1280, 800}, true}}, 0}},
    // Xft.dpi 192: sizes halve, positions stay where the server put them.
    {"Dpi192ScalesSizesNotPositions",
     {{"eDP-1", 0, 0, 2880, 1800, true}, {"DP-1", 2880, -400, 3840, 2160, false}},
     192,
     {{{"eDP-1", {0, 0, 1440, 900}, true}, {"DP-1", {2880, 220, 1920, 1080}, false}}, 0}},
    {"Dpi144",
     {{"DSI-1", 10, 20, 1920, 1200, true}},
     144,
     {{{"DSI-1", {0, 0, 1280, 800}, true}}, 0}},
    // Whole points, halves up: 982 / 1.5 = 654.67 -> 655, 981 / 2 = 490.5 -> 491.
    {"ScaledSizesRound",
     {{"eDP-1", 0, 0, 1512, 982, true}, {"DP-1", 0, 982, 1513, 981, false}},
     144,
     {{{"eDP-1", {0, 0, 1008, 655}, true}, {"DP-1", {0, -981, 1009, 654}, false}}, 0}},
    {"Dpi192RoundsHalfUp",
     {{"eDP-1", 0, 0, 1513, 981, true}},
     192,
     {{{"eDP-1", {0, 0, 757, 491}, true}}, 0}},
    // No monitor at all (RandR missing or every output off): one unnamed
    // screen over the root window.
    {"NoMonitorMeansTheRootWindow", {}, 0, {{{"", {0, 0, 3000, 2000}, false}}, 0}},
};

INSTANTIATE_TEST_SUITE_P(XcbScreens, FromMonitors, ::testing::ValuesIn(monitorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XcbScreens, XftDpiFromTheResourceDatabase) {
    const struct {
        const char* resources;
        int dpi;
    } cases[] = {
        {"", 0},
        {"Xft.dpi:\t144\n", 144},
        {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192},
        {"Xft.dpi:\t120", 120},                 // no final newline
        {"Xft.dpi:\t96.5\n", 0},                // an integer or nothing
        {"Xft.dpi:\tlarge\n", 0},               //
        {"Xft.dpix:\t144\n", 0},                // another resource
        {"*Xft.dpi:\t144\n", 0},                // a pattern, not the resource itself
        {"Xft.dpi:\t96\nXft.dpi:\t144\n", 144}, // the last one counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(XcbScreens::xftDpi(c.resources), c.dpi) << c.resources;
}

// Run under a real X server (ctest x11.screens*, with several Xft.dpi
// settings): what RandR says must be exactly what Qt's screens say.
TEST(X11Screens, SameAsQtsScreens) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    const geom::Screens qt = QtScreens().screens();
    const geom::Screens x = XcbScreens().screens();
    ASSERT_FALSE(qt.list.empty());
    // The desktop is 1512 x 982 pixels: at Xft.dpi 144 the screen is 1008 wide.
    if (const char* dpi = std::getenv("PLUGSCOPE_EXPECT_DPI")) {
        const int d = std::atoi(dpi);
        EXPECT_EQ(x.list[0].frame.w, d > 0 ? 1512 * 96.0 / d : 1512);
    }
    ASSERT_EQ(x.list.size(), qt.list.size());
    EXPECT_EQ(x.main, qt.main);
    for (std::size_t i = 0; i < x.list.size(); ++i) {
        SCOPED_TRACE(qt.list[i].name);
        EXPECT_EQ(x.list[i].name, qt.list[i].name);
        EXPECT_EQ(x.list[i].frame, qt.list[i].frame);
        EXPECT_EQ(x.list[i].builtIn, qt.list[i].builtIn);
    }
}

} // namespace
