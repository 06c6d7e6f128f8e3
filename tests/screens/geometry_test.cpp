// Where cards and edge markers go, on a 1512 x 982 built-in screen and on
// unusual screen layouts.

#include "screens/geometry.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

namespace {

using geom::Rect;

// Most placement cases use this screen at the origin, so the expected rectangles can be read as
// offsets from its edges.
const Rect builtIn{0, 0, 1512, 982};

// Builds a port flagged true with the given location; the number defaults to 1 and only matters
// where the location alone does not fix a height.
PortState at(std::string location, std::int64_t number = 1) {
    return PortState(number, true, "u", std::move(location));
}

// frame is the 420 x 100 panel, edge the 6 x 70 marker beside it, and left says on which side of
// the screen both go.
struct PlaceCase {
    const char* name;
    std::string location;
    std::int64_t number;
    Rect frame, edge;
    bool left;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, PanelAndMarker) {
    const auto& c = GetParam();
    const PortState p = at(c.location, c.number);
    EXPECT_EQ(geom::frame(p, builtIn), c.frame);
    EXPECT_EQ(geom::edge(p, builtIn), c.edge);
    EXPECT_EQ(geom::left(p), c.left);
}

// Right-side frames start at 1512 - 420 = 1092 and markers at 1507; left markers start at -1, so
// every marker overhangs the screen edge by one point. A marker sits 15 below its frame, which
// centres 70 in 100. Front gives y 70, plain left or right 110, back 150. Other words fall back to
// the number, 70 + 80 * (n - 1): port 3 gives 230, and port 0 gives -10, below the screen.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlaceCase{"LeftBack", "left-back", 4, {0, 150, 420, 100}, {-1, 165, 6, 70}, true},
        PlaceCase{"LeftFront", "left-front", 4, {0, 70, 420, 100}, {-1, 85, 6, 70}, true},
        PlaceCase{"Right", "right", 4, {1092, 110, 420, 100}, {1507, 125, 6, 70}, false},
        PlaceCase{"RightBack", "right-back", 1, {1092, 150, 420, 100}, {1507, 165, 6, 70}, false},
        PlaceCase{"EmptyByNumber", "", 2, {0, 150, 420, 100}, {-1, 165, 6, 70}, true},
        PlaceCase{"MiddleByNumber", "middle", 1, {0, 70, 420, 100}, {-1, 85, 6, 70}, true},
        PlaceCase{"RightFront", "right-front", 3, {1092, 70, 420, 100}, {1507, 85, 6, 70}, false},
        PlaceCase{"FrontAloneIsLeft", "front", 3, {0, 70, 420, 100}, {-1, 85, 6, 70}, true},
        PlaceCase{"BackAloneIsLeft", "back", 3, {0, 150, 420, 100}, {-1, 165, 6, 70}, true},
        PlaceCase{"Left", "left", 3, {0, 110, 420, 100}, {-1, 125, 6, 70}, true},
        PlaceCase{
            "LeftMiddleByNumber", "left-middle", 3, {0, 230, 420, 100}, {-1, 245, 6, 70}, true},
        PlaceCase{"RightMiddleByNumber",
                  "right-middle",
                  2,
                  {1092, 150, 420, 100},
                  {1507, 165, 6, 70},
                  false},
        PlaceCase{
            "RightmostIsRight", "rightmost", 1, {1092, 70, 420, 100}, {1507, 85, 6, 70}, false},
        PlaceCase{"PortZeroBelowScreen", "top", 0, {0, -10, 420, 100}, {-1, 5, 6, 70}, true}),
    [](const auto& info) { return info.param.name; });

// Every coordinate moves by the screen's origin: 2560 + 1920 - 420 = 4060 and 360 + 150 = 510; the
// left marker is at 2560 - 1 = 2559, with y 360 + 110 + 15 = 485.
TEST(Placement, ScreenOffsetShiftsEverything) {
    const Rect shifted{2560, 360, 1920, 1080};
    EXPECT_EQ(geom::frame(at("right-back"), shifted), (Rect{4060, 510, 420, 100}));
    EXPECT_EQ(geom::edge(at("left"), shifted), (Rect{2559, 485, 6, 70}));
}

// The card is one wider than the measured width, at most 421, and 80 high, 10 below the frame's
// top. On the right it ends one point past the screen like the marker: 1512 - 237 + 1 = 1276.
TEST(Placement, CardRectangleFollowsMeasuredWidth) {
    EXPECT_EQ(geom::card(at("left-back"), builtIn, 236), (Rect{-1, 160, 237, 80}));
    EXPECT_EQ(geom::card(at("right"), builtIn, 236), (Rect{1276, 120, 237, 80}));
    EXPECT_EQ(geom::card(at("right"), builtIn, 300).w, 301);
    EXPECT_EQ(geom::card(at("left"), builtIn, 900).w, 421);
    EXPECT_EQ(geom::card(at("right"), builtIn, 420), (Rect{1092, 120, 421, 80}));
    // The card always covers its port's edge marker when at least 5 points wide.
    const Rect marker = geom::edge(at("left-back"), builtIn);
    // A width of 5 gives a card 6 wide at x -1, exactly the marker's span.
    const Rect c = geom::card(at("left-back"), builtIn, 5);
    EXPECT_LE(c.minX(), marker.minX());
    EXPECT_GE(c.maxX(), marker.maxX());
}

// The 1-point band a window of our own watches for the pointer: on the
// screen's outermost column beside the port, inside its edge marker, on
// whichever screen carries the cards.
struct StripCase {
    // strip is the expected 1-point band for a port on the given screen.
    const char* name;
    std::string location;
    Rect screen, strip;
};

class Strips : public ::testing::TestWithParam<StripCase> {};

TEST_P(Strips, OutermostColumnInsideTheMarker) {
    const auto& c = GetParam();
    const PortState p = at(c.location, 1);
    const Rect s = geom::strip(p, c.screen);
    EXPECT_EQ(s, c.strip);
    // Every pointer position the band reports must count as resting in the
    // marker and as lying on the screen.
    const Rect e = geom::edge(p, c.screen);
    // The samples stay 0.5 inside the maximum edges, because those edges lie outside a rectangle.
    for (const geom::Point q :
         {geom::Point{s.minX(), s.minY()}, geom::Point{s.minX(), s.maxY() - 0.5},
          geom::Point{s.maxX() - 0.5, s.midY()}}) {
        EXPECT_TRUE(e.contains(q)) << q.x << "," << q.y;
        EXPECT_TRUE(c.screen.contains(q)) << q.x << "," << q.y;
    }
}

// The strip's x is the screen's first or last column, and its y is the marker's: 1920 + 1512 - 1 =
// 3431 and 98 + 125 = 223, or -982 + 85 = -897 below the primary.
INSTANTIATE_TEST_SUITE_P(
    Cases, Strips,
    ::testing::Values(
        StripCase{"LeftBack", "left-back", builtIn, {0, 165, 1, 70}},
        StripCase{"RightFront", "right-front", builtIn, {1511, 85, 1, 70}},
        // A built-in screen to the right of an external primary.
        StripCase{"BuiltInRightOfPrimary", "right", {1920, 98, 1512, 982}, {3431, 223, 1, 70}},
        StripCase{"BuiltInLeftOfPrimary", "left-back", {-1512, 0, 1512, 982}, {-1512, 165, 1, 70}},
        // A screen below the primary: y runs negative.
        StripCase{"BuiltInBelowPrimary", "left-front", {0, -982, 1512, 982}, {0, -897, 1, 70}}),
    [](const auto& info) { return info.param.name; });

// contains includes the minimum edges and excludes the maximum ones, so a 6-wide rectangle at x 10
// holds 15.9 but not 16.
TEST(Rectangles, MinimumEdgesInsideMaximumOutside) {
    const Rect r{10, 20, 6, 70};
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_TRUE(r.contains({15.9, 89.9}));
    EXPECT_FALSE(r.contains({16, 50}));
    EXPECT_FALSE(r.contains({12, 90}));
    EXPECT_FALSE(r.contains({9.99, 50}));
}

// A screen flagged built in wins wherever it is listed; without one, the main index decides, and
// with neither, or with no screens, nothing is picked.
TEST(Screens, BuiltInFirstElseMainElseNone) {
    using geom::Screen;
    const Screen hdmi{"HDMI-1", {0, 0, 2560, 1440}, false};
    const Screen dp{"DP-2", {2560, 0, 1920, 1080}, false};
    const Screen edp{"eDP-1", {-1512, 0, 1512, 982}, true};
    EXPECT_FALSE(geom::pick({}));
    EXPECT_FALSE(geom::pick({{hdmi}, std::nullopt}));
    EXPECT_EQ(geom::pick({{hdmi, dp, edp}, 0})->name, "eDP-1");
    EXPECT_EQ(geom::pick({{hdmi, dp}, 1})->name, "DP-2");
}

// Names that start with eDP, LVDS or DSI, in any case, count as built in; the same letters later
// in the name, as in XeDP, do not.
TEST(Screens, BuiltInNames) {
    for (const char* yes : {"eDP-1", "EDP1", "edp-1-1", "LVDS-1", "lvds1", "DSI-1"})
        EXPECT_TRUE(geom::builtInName(yes)) << yes;
    for (const char* no : {"HDMI-1", "DP-1", "screen", "", "XeDP"})
        EXPECT_FALSE(geom::builtInName(no)) << no;
}

} // namespace
