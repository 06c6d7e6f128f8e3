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

namespace {

// Whether a window of the program has the pointer after a run of crossing and
// motion events, as Xwayland sends them.
struct Event {
    enum Kind { Enter, Leave, LeaveToRoot, Motion } kind;
    strips::Crossings::At at;
};
struct CrossingCase {
    const char* name;
    std::vector<Event> events;
    bool inside;
    bool watching = false; // the position must be sampled
};

class StripCrossings : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(StripCrossings, FollowTheEventsNeverAStalePosition) {
    strips::Crossings c;
    for (const Event& e : GetParam().events) {
        switch (e.kind) {
        case Event::Enter:
            c.entered(e.at);
            break;
        case Event::Leave:
            c.left(false, e.at);
            break;
        case Event::LeaveToRoot:
            c.left(true, e.at);
            break;
        case Event::Motion:
            c.moved(e.at);
            break;
        }
    }
    EXPECT_EQ(c.inside(), GetParam().inside);
    EXPECT_EQ(c.watching(), GetParam().watching);
}

// The left strip at x 0, a card over it from x 0 to 420; y 860 throughout.
constexpr strips::Crossings::At edge{0, 860}, onCard{150, 860}, edgeBelow{0, 870};

INSTANTIATE_TEST_SUITE_P(
    Cases, StripCrossings,
    ::testing::Values(
        CrossingCase{"NothingYet", {}, false},
        CrossingCase{"RestingInTheStrip", {{Event::Enter, edge}}, true},
        // The card comes out over the pointer: the strip hands it to the card.
        CrossingCase{"CardOverThePointer",
                     {{Event::Enter, edge}, {Event::Leave, edge}, {Event::Enter, edge}},
                     true},
        CrossingCase{"JumpFromTheCard",
                     {{Event::Enter, edge}, {Event::Motion, onCard}, {Event::LeaveToRoot, onCard}},
                     false},
        // The pointer jumped away from the edge; the card was hidden and the
        // server handed its stale position to the strip beneath.
        CrossingCase{"StaleEntryAfterTheCardWent",
                     {{Event::Enter, edge}, {Event::LeaveToRoot, edge}, {Event::Enter, edge}},
                     false,
                     true},
        // Sampled meanwhile: still where it went away.
        CrossingCase{"StaleSampleAfterTheCardWent",
                     {{Event::Enter, edge},
                      {Event::LeaveToRoot, edge},
                      {Event::Enter, edge},
                      {Event::Motion, edge}},
                     false,
                     true},
        // Back in that strip, a little lower: only a sample tells.
        CrossingCase{"SampledBackInTheStrip",
                     {{Event::LeaveToRoot, edge}, {Event::Enter, edge}, {Event::Motion, edgeBelow}},
                     true},
        // The strip the stale position sat in is gone (the port emptied).
        CrossingCase{"StaleWindowWent",
                     {{Event::LeaveToRoot, edge}, {Event::Enter, edge}, {Event::LeaveToRoot, edge}},
                     false},
        // Back at the edge somewhere else: a real return.
        CrossingCase{"ReturnElsewhere",
                     {{Event::Enter, edge},
                      {Event::LeaveToRoot, edge},
                      {Event::Enter, edge},
                      {Event::Enter, edgeBelow}},
                     true},
        // Leaving in small steps: the last crossing is to the root window.
        CrossingCase{"StepsOffTheCard",
                     {{Event::Enter, edge},
                      {Event::Motion, {200, 860}},
                      {Event::Motion, {419, 860}},
                      {Event::LeaveToRoot, {419, 860}}},
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
