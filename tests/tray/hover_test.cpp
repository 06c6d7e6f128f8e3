// Hover and dwell at the screen edge. Port n's edge marker is x -3..3,
// y 100n..100n+70; its card, once shown, covers x -1..236, y 100n-5..100n+75.
#include "app_fixture.h"

namespace {
constexpr geom::Point marker1{0, 130}, marker2{0, 230}, card1{100, 130}, away{800, 600};
}

struct Hover : App {
    void SetUp() override {
        launch({disk(1, "a"), disk(2, "b"), PortState(3)});
        at(0.05);
    }
};

TEST_F(Hover, RestingInAMarkerBringsOutTheInteractiveCard) {
    pointer.move(marker1);
    at(0.24);
    EXPECT_EQ(shows(), Calls{});
    const int scans = scan.calls;
    at(0.25);
    EXPECT_EQ(shows(true), (Calls{"show 1 settled 600 interactive", "hideSoon 1 600"}));
    EXPECT_EQ(scan.calls, scans + 1); // one fresh scan per dwell
    EXPECT_EQ(d->held, std::set<std::int64_t>{1});
    EXPECT_FALSE(d->dwell);
    EXPECT_TRUE(d->poll);
}

TEST_F(Hover, LeavingBeforeTheDwellEndsCancelsIt) {
    pointer.move(marker1);
    at(0.2);
    pointer.move(away);
    EXPECT_FALSE(d->dwell);
    at(2);
    EXPECT_EQ(shows(), Calls{});
}

TEST_F(Hover, MovingWithinAMarkerDoesNotRestartTheDwell) {
    pointer.move(marker1);
    at(0.15);
    pointer.move({1, 150});
    at(0.25);
    EXPECT_EQ(shows(), (Calls{"show 1 settled 600 interactive"}));
}

TEST_F(Hover, MovingFromMarkerToMarkerStartsOverForTheSecondPort) {
    pointer.move(marker1);
    at(0.15);
    pointer.move(marker2);
    at(0.3);
    EXPECT_EQ(shows(), Calls{});
    at(0.35);
    EXPECT_EQ(shows(), (Calls{"show 2 settled 600 interactive"}));
}

TEST_F(Hover, ADwellEndsQuietlyWhenThePortWasEmptiedMeanwhile) {
    pointer.move(marker1);
    scan.ports = {PortState(1), disk(2, "b"), PortState(3)};
    at(0.25);
    EXPECT_EQ(shows(), Calls{});
    EXPECT_TRUE(d->held.empty());
}

TEST_F(Hover, InactivePortsAndMarkersWithAVisibleCardAreNoDwellTargets) {
    pointer.move({0, 330}); // port 3's marker, port 3 empty
    EXPECT_FALSE(d->dwell);
    d->showAll();
    shows();
    pointer.move({-2, 130}); // in port 1's marker, just beside its visible card
    EXPECT_FALSE(d->dwell);
    EXPECT_TRUE(d->held.empty());
}

TEST_F(Hover, HoldReleaseAndReturn) {
    d->showAll(); // passive cards for 8 s
    shows();
    pointer.move(card1);
    EXPECT_EQ(shows(true), (Calls{"show 1 settled 600 interactive"}));
    at(0.21); // the poll renews the countdown while the pointer stays
    EXPECT_EQ(shows(true), (Calls{"hideSoon 1 600"}));
    pointer.at = away; // moved over our own card's window: only the poll sees it
    at(0.36);
    EXPECT_EQ(shows(true), (Calls{"hideSoon 1 0.4"}));
    EXPECT_FALSE(d->poll);
    pointer.move(card1); // back before it fades
    EXPECT_EQ(shows(true), (Calls{"show 1 settled 600 interactive"}));
    pointer.move(away);
    at(0.75);
    EXPECT_TRUE(cards.visible(1));
    at(0.77);
    EXPECT_FALSE(cards.visible(1));
    EXPECT_TRUE(d->held.empty());
}

// However the pointer leaves the card (a jump straight from the edge, a warp,
// small steps), the card goes 0.4 s later and stays gone, and the next rest
// at the edge brings it back.
TEST_F(Hover, ACardLeftInAJumpOrInStepsGoesAndComesBackOnTheNextRest) {
    double t = 0.05;
    for (const bool jump : {true, false, true}) {
        pointer.move(marker1);
        t += 0.25;
        at(t);
        ASSERT_EQ(shows(), (Calls{"show 1 settled 600 interactive"})) << "jump " << jump;
        if (jump) {
            pointer.move(away);
        } else {
            for (double x = 20; x <= 300; x += 40)
                pointer.move({x, 130});
        }
        EXPECT_EQ(shows(), (Calls{"hideSoon 1 0.4"})) << "jump " << jump;
        EXPECT_FALSE(d->poll);
        t += 0.41;
        at(t);
        EXPECT_FALSE(cards.visible(1));
        t += 2;
        at(t); // nothing brings it back by itself
        EXPECT_EQ(shows(true), Calls{});
        EXPECT_FALSE(d->dwell);
    }
}

TEST_F(Hover, AHeldPortMissingFromTheScanIsReleasedAndThePollStops) {
    pointer.move(marker1);
    at(0.25);
    ASSERT_EQ(d->held, std::set<std::int64_t>{1});
    scan.ports = {};
    shows();
    // The held card keeps the look every second; the empty scan hides
    // nothing, and the pointer check after it releases.
    at(1.3);
    const Calls calls = shows();
    EXPECT_EQ(calls, (Calls{"hideSoon 1 0.4"}));
    EXPECT_TRUE(d->held.empty());
    EXPECT_FALSE(d->poll);
}

TEST_F(App, WithoutAPointerMonitorItSaysSoAndRunsOn) {
    pointer.available = false;
    ::testing::internal::CaptureStderr();
    launch({disk(1, "a")});
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("plugscope: no global pointer events"),
              std::string::npos);
    d->showAll();
    EXPECT_EQ(shows(), (Calls{"show 1 settled 8 passive"}));
}
