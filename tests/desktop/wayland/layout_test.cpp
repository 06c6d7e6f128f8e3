// Wayland outputs as the program's screens, and where a layer surface goes
// on its output.
#include "desktop/wayland/layout.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

using wayland::OutputInfo;

namespace {

OutputInfo out(std::string name, int x, int y, int w, int h, int scale = 1, int transform = 0) {
    OutputInfo o;
    o.name = std::move(name);
    o.x = x;
    o.y = y;
    o.modeW = w;
    o.modeH = h;
    o.scale = scale;
    o.transform = transform;
    return o;
}

OutputInfo xdg(OutputInfo o, int lx, int ly, int lw, int lh) {
    o.lx = lx;
    o.ly = ly;
    o.lw = lw;
    o.lh = lh;
    return o;
}

struct LogicalCase {
    const char* name;
    OutputInfo o;
    wayland::Logical want;
};

class Logical : public testing::TestWithParam<LogicalCase> {};

TEST_P(Logical, SizeInLogicalPixels) {
    const auto& c = GetParam();
    const wayland::Logical l = wayland::logical(c.o);
    EXPECT_EQ(l.x, c.want.x);
    EXPECT_EQ(l.y, c.want.y);
    EXPECT_EQ(l.w, c.want.w);
    EXPECT_EQ(l.h, c.want.h);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Logical,
    testing::Values(
        LogicalCase{"plain", out("eDP-1", 0, 0, 1512, 982), {0, 0, 1512, 982}},
        LogicalCase{"scale2", out("eDP-1", 0, 0, 3024, 1964, 2), {0, 0, 1512, 982}},
        // Turned by 90 degrees: the mode is given unturned.
        LogicalCase{"portrait", out("DP-1", 10, 0, 1920, 1080, 1, 1), {10, 0, 1080, 1920}},
        // xdg-output knows better, fractional scale included.
        LogicalCase{
            "xdg", xdg(out("eDP-1", 0, 0, 2880, 1800, 2), 5, 6, 1920, 1200), {5, 6, 1920, 1200}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Layout, FirstOutputIsMainAndOriginIsItsBottomLeft) {
    // An external monitor (first, so the main one) with the notebook below
    // it to the right, the notebook at scale 2.
    const auto s =
        wayland::layout({out("DP-2", 0, 0, 1920, 1080), out("eDP-1", 1920, 1080, 3024, 1964, 2),
                         out("HDMI-A-1", 0, 0, 0, 0)});
    ASSERT_EQ(s.list.size(), 2u); // an output not yet described is left out
    EXPECT_EQ(s.main, 0u);
    EXPECT_EQ(s.list[0].frame, (geom::Rect{0, 0, 1920, 1080}));
    EXPECT_FALSE(s.list[0].builtIn);
    EXPECT_EQ(s.list[1].name, "eDP-1");
    EXPECT_TRUE(s.list[1].builtIn);
    // Below the main output: y up, so negative.
    EXPECT_EQ(s.list[1].frame, (geom::Rect{1920, -982, 1512, 982}));
    ASSERT_TRUE(geom::pick(s));
    EXPECT_EQ(geom::pick(s)->name, "eDP-1");
}

TEST(Layout, NoOutputsNoScreens) {
    const auto s = wayland::layout({});
    EXPECT_TRUE(s.list.empty());
    EXPECT_FALSE(s.main);
}

struct PlaceCase {
    const char* name;
    geom::Rect r, screen;
    wayland::Place want;
};

class Place : public testing::TestWithParam<PlaceCase> {};

TEST_P(Place, AnchoredToTopAndNearerSide) {
    EXPECT_EQ(wayland::place(GetParam().r, GetParam().screen), GetParam().want);
}

const geom::Rect notebook{0, 0, 1512, 982};

INSTANTIATE_TEST_SUITE_P(
    Panels, Place,
    testing::Values(
        // left-back panel: 150 above the bottom, so 982 - 250 from the top
        PlaceCase{"leftBack", {0, 150, 420, 100}, notebook, {false, 732, 0, 420, 100}},
        // sliding in from 24 outside the edge
        PlaceCase{"leftSliding", {-24, 150, 420, 100}, notebook, {false, 732, -24, 420, 100}},
        PlaceCase{"right", {1092, 110, 420, 100}, notebook, {true, 772, 0, 420, 100}},
        PlaceCase{"rightSliding", {1116, 110, 420, 100}, notebook, {true, 772, -24, 420, 100}},
        // the 1-point strips at either edge
        PlaceCase{"leftStrip", {0, 165, 1, 70}, notebook, {false, 747, 0, 1, 70}},
        PlaceCase{"rightStrip", {1511, 165, 1, 70}, notebook, {true, 747, 0, 1, 70}},
        // a built-in screen that is not at the origin
        PlaceCase{"offsetScreen",
                  {1920, -832, 420, 100},
                  {1920, -982, 1512, 982},
                  {false, 732, 0, 420, 100}}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace
