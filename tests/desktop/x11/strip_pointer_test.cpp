// The position the Xwayland edge strips report, from what the X server says
// about the pointer: the cards' hover logic must see the pointer resting in
// an edge marker while it is in a strip, the real place over a card, and
// nothing at all while a Wayland window has it.
#include "desktop/x11/strip_pointer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using geom::Point;
using geom::Rect;

// The left-back and right-front strips of a 1512 x 982 screen, with their
// edge markers.
const std::vector<Rect> bands{{0, 165, 1, 70}, {1511, 85, 1, 70}};
const std::vector<Rect> markers{{-1, 165, 6, 70}, {1507, 85, 6, 70}};
const Rect screen{0, 0, 1512, 982};

struct SeenCase {
    const char* name;
    strips::Seen seen;
    std::optional<Point> expect; // none: must be `away`
    std::optional<std::size_t> inMarker;
};

class StripPosition : public ::testing::TestWithParam<SeenCase> {};

TEST_P(StripPosition, FromWhatTheServerSays) {
    const auto& c = GetParam();
    const Point p = strips::pos(c.seen, bands);
    if (c.expect) {
        EXPECT_DOUBLE_EQ(p.x, c.expect->x);
        EXPECT_DOUBLE_EQ(p.y, c.expect->y);
    } else {
        // Far off: on no screen and in no marker, so a dwell stops and a held
        // card is released.
        EXPECT_FALSE(screen.contains(p));
        for (const Rect& m : markers)
            EXPECT_FALSE(m.contains(p));
    }
    if (c.inMarker) {
        EXPECT_TRUE(markers[*c.inMarker].contains(p));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripPosition,
    ::testing::Values(
        // A Wayland window has the pointer: the server's position is stale
        // (here still inside the left strip's band).
        SeenCase{"OverNoXWindow", {false, std::nullopt, {0, 200}}, std::nullopt, std::nullopt},
        SeenCase{"OverNoXWindowStaleStrip", {false, 0, {0, 200}}, std::nullopt, std::nullopt},
        SeenCase{"InStripInsideBand", {true, 0, {0, 200}}, Point{0, 200}, 0},
        // The window's top pixel row lies on the band's maximum edge, which a
        // rectangle leaves out: pulled inside.
        SeenCase{"InStripOnTopRow", {true, 0, {0, 235}}, Point{0, 234.5}, 0},
        // A window a pixel wider than its band (rounding, scaling).
        SeenCase{"InRightStripOnePixelIn", {true, 1, {1510, 100}}, Point{1511, 100}, 1},
        SeenCase{"InRightStripBelowBand", {true, 1, {1511, 84}}, Point{1511, 85}, 1},
        // Over a card or any other X window the server's position is true.
        SeenCase{"OverACard", {true, std::nullopt, {150, 200}}, Point{150, 200}, std::nullopt},
        // A strip the ports no longer have (armed anew meanwhile).
        SeenCase{"UnknownStrip", {true, 5, {700, 500}}, Point{700, 500}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
