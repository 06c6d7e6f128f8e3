// Refresh and connection tracking, driven by the 1-second timer on a fake
// clock: without notifications, as under a captured tree, it is what sees
// every change.
#include "app_fixture.h"

// Every test in this fixture runs with the change source failing to open, so scans come only from
// the refresher's timer, at whole seconds after launch.
struct Refresh : App {
    Refresh() { changes.opens = false; }
};

// The port appears at 0.5 but no card shows until the refresh at 1. At 4 the age is 3 and the key
// is unchanged, so nothing shows. At 5 the key changes and the age is 4, so the card returns as
// settled, for 4 s.
TEST_F(Refresh, PlugInShowsCardAtOnceThenOnlyWhenItsKeyChanges) {
    launch({PortState(1)});
    at(0.5);
    scan.ports = {disk(1, "a")};
    at(1); // first refresh sees it
    EXPECT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
    at(4);
    EXPECT_EQ(shows(), Calls{}); // same key
    scan.ports = {disk(1, "a", 4.8e8)};
    at(5); // age 4: settled
    EXPECT_EQ(shows(), (Calls{"show 1 settled 4 passive"}));
    at(30);
    EXPECT_EQ(shows(), Calls{});
    EXPECT_FALSE(cards.visible(1)); // faded 4 s after its last update
}

// A bare port's key never changes, yet its card still returns once. Connected at 1, it is not
// settled at 4 (age 3) but is at 5 (age 4). It then shows for 4 s, so it is visible at 8.9 and
// gone by 9.1.
TEST_F(Refresh, WithoutSpeedTheCardComesBackOnceSettledStrictlyAfterThreeSeconds) {
    launch({PortState(1)});
    scan.ports = {bare(1, "a")};
    at(1);
    EXPECT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
    at(4); // age exactly 3 is not settled
    EXPECT_EQ(shows(), Calls{});
    at(5);
    EXPECT_EQ(shows(), (Calls{"show 1 settled 4 passive"}));
    at(8.9);
    EXPECT_TRUE(cards.visible(1));
    at(9.1);
    EXPECT_FALSE(cards.visible(1));
}

// Connected at 1: the refresh at 9 (age 8) keeps the entry in connectedAt. The refresh at 10 (age
// 9) still shows the key change but drops the entry in that same pass, so the change at 20 shows
// nothing.
TEST_F(Refresh, TheTrackingWindowEndsAtTheFirstRefreshPastEightSeconds) {
    launch({PortState(1)});
    scan.ports = {disk(1, "a")};
    at(1); // connected at 1
    at(8.5);
    shows();
    scan.ports = {disk(1, "a", 1e10)};
    at(9); // age exactly 8: still tracked
    EXPECT_EQ(shows(), (Calls{"show 1 settled 4 passive"}));
    EXPECT_TRUE(d->connectedAt.count(1));
    scan.ports = {disk(1, "a", 2e10)};
    at(10); // age 9: the last change inside the window still shows
    EXPECT_EQ(shows(), (Calls{"show 1 settled 4 passive"}));
    EXPECT_FALSE(d->connectedAt.count(1));
    scan.ports = {disk(1, "a", 4.8e8)};
    at(20);
    EXPECT_EQ(shows(), Calls{}); // established: no longer followed
}

// A different uuid resets connectedAt to the time of the refresh that sees it (2 here) and shows a
// fresh card. By 15 the window has ended, so the uuid "c" seen at 16 starts a new one.
TEST_F(Refresh, ReplugWithANewUuidIsANewConnectionEvenWithTheSameKey) {
    launch({PortState(1)});
    scan.ports = {disk(1, "a")};
    at(1);
    shows();
    scan.ports = {disk(1, "b")};
    at(2);
    ASSERT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
    EXPECT_EQ(d->connectedAt.at(1), 2);
    // After the window, a new uuid starts tracking again too.
    at(15);
    scan.ports = {disk(1, "c")};
    at(16);
    EXPECT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
}

// Port 1 is already present at launch, so it is never tracked and no later refresh shows its card.
// The icon text is already derived from the launch scan.
TEST_F(Refresh, PortsActiveAtLaunchAreEstablished) {
    launch({disk(1, "a", 4.8e8), PortState(2)});
    EXPECT_EQ(d->iconText(),
              german() ? "Plugscope: langsame Verbindung" : "Plugscope: slow connection");
    at(20);
    EXPECT_EQ(shows(), Calls{});
}

// On unplug, only ports that had something get a hide call: port 1 (present since launch) and port
// 3 (tracked since 1). Port 2 gets none, and shown ends up empty.
TEST_F(Refresh, UnplugHidesTrackedAndEstablishedCardsButNotEmptyPorts) {
    launch({disk(1, "a"), PortState(2), PortState(3)});
    scan.ports = {disk(1, "a"), PortState(2), disk(3, "c")};
    at(1);
    EXPECT_EQ(shows(), (Calls{"show 3 fresh 4 passive"}));
    scan.ports = {PortState(1), PortState(2), PortState(3)};
    at(2); // port 1 was established, port 3 tracked, port 2 empty all along
    EXPECT_EQ(shows(), (Calls{"hide 1", "hide 3"}));
    EXPECT_TRUE(d->shown.empty());
    at(5);
    EXPECT_EQ(shows(), Calls{});
}

// Moving onto the card at 1.5 turns it into a 600 s interactive card. While it is held, the
// changed key at 2 sends nothing and leaves its shown entry as it was. Leaving asks for hideSoon
// 0.4, and the refresh at 3 shows the card again because the key still differs.
TEST_F(Refresh, AHeldCardIsLeftAloneUntilTheHoldEnds) {
    launch({PortState(1)});
    scan.ports = {disk(1, "a")};
    at(1);
    shows();
    at(1.5);
    pointer.move({100, 130}); // onto the card
    EXPECT_EQ(shows(), (Calls{"show 1 settled 600 interactive"}));
    const std::string before = d->shown.at(1);
    scan.ports = {disk(1, "a", 1e10)};
    at(2);
    EXPECT_EQ(shows(), Calls{});
    EXPECT_EQ(d->shown.at(1), before);
    pointer.move({600, 600}); // off the card
    EXPECT_EQ(shows(), (Calls{"hideSoon 1 0.4"}));
    at(3); // the key still differs: shown again
    EXPECT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
}

// The hold begins from the edge marker by 0.2. The unplug seen at 1 hides the card and clears
// held. poll stays set until the pointer check that has run by 1.15.
TEST_F(Refresh, UnplugOfAHeldPortHidesItsCardAndEndsTheHold) {
    launch({disk(1, "a")});
    pointer.move({0, 130}); // edge marker
    at(0.2);
    ASSERT_EQ(d->held, std::set<std::int64_t>{1});
    scan.ports = {PortState(1)};
    at(0.99);
    shows();
    at(1);
    EXPECT_EQ(shows(), (Calls{"hide 1"}));
    EXPECT_TRUE(d->held.empty());
    EXPECT_TRUE(d->poll); // until the next pointer check
    at(1.15);
    EXPECT_FALSE(d->poll);
}

// Unlike the scan in which every port is empty, a scan with no ports sends no hide calls even for
// port 1. The ports list empties and the icon text falls back to the bare name.
TEST_F(Refresh, AnEmptyScanClearsThePortsAndRedrawsTheIconButHidesNothing) {
    launch({disk(1, "a", 4.8e8)});
    scan.ports = {};
    at(1);
    EXPECT_TRUE(d->ports.empty());
    EXPECT_EQ(shows(), Calls{});
    EXPECT_EQ(d->iconText(), "Plugscope");
}

// The scan made by menuNeedsUpdate records port 1 before any timer refresh does, so the port
// counts as present rather than new, and no card shows through 5.
TEST_F(Refresh, TheMenusScanMakesANewConnectionEstablished) {
    launch({PortState(1)});
    scan.ports = {disk(1, "a")};
    d->menuNeedsUpdate();
    at(5);
    EXPECT_EQ(shows(), Calls{});
}

// name becomes the instantiated test's name, args are the launch arguments, and expected is the
// full list of card calls made at launch.
struct DemoCase {
    std::string name;
    std::vector<std::string> args;
    Calls expected;
};
class Demo : public App, public ::testing::WithParamInterface<DemoCase> {};

// Of the three launch ports, only 1 and 3 have a device, so only they get demo cards. held stays
// empty even when the cards are interactive.
TEST_P(Demo, SwitchesShowTheActivePortsAtLaunch) {
    launch({disk(1, "a"), PortState(2), bare(3, "c")}, GetParam().args);
    EXPECT_EQ(shows(), GetParam().expected);
    EXPECT_TRUE(d->held.empty());
}

// The expected calls put the --demo cards before the --demo-hover ones whatever the argument
// order, a stray "x" changes nothing, and near-miss spellings show no card.
INSTANTIATE_TEST_SUITE_P(
    Args, Demo,
    ::testing::Values(
        DemoCase{"Demo", {"--demo"}, {"show 1 settled 8 passive", "show 3 settled 8 passive"}},
        DemoCase{"DemoHover",
                 {"--demo-hover"},
                 {"show 1 settled 8 interactive", "show 3 settled 8 interactive"}},
        DemoCase{"BothDemoFirst",
                 {"--demo-hover", "x", "--demo"},
                 {"show 1 settled 8 passive", "show 3 settled 8 passive",
                  "show 1 settled 8 interactive", "show 3 settled 8 interactive"}},
        DemoCase{"OnlyWholeArguments", {"--demox", "-demo", "--dump-hover"}, {}}),
    [](const auto& info) { return info.param.name; });

// With the default fixture and no device on any port, --demo-hover has nothing to show.
TEST_F(App, DemoHoverWithNothingConnectedShowsNothing) {
    launch({PortState(1)}, {"--demo-hover"});
    EXPECT_EQ(shows(), Calls{});
}

// The supply's third field is volts times amps: 5 × 3 gives 15 W and 20 × 3.25 gives 65 W. The
// change seen at 6 is at age 5, inside the window, so the card shows settled; at 7 nothing differs
// and nothing shows.
TEST_F(Refresh, ARenegotiatedChargerReShowsItsCardWithinTheWindow) {
    auto charger = [](double volts, double amps) {
        PortState p = bare(1, "a");
        p.power = Power{std::nullopt, Supply{volts, amps, volts * amps}};
        return p;
    };
    launch({PortState(1)});
    scan.ports = {charger(5, 3)}; // 15 W at first
    at(1);
    EXPECT_EQ(shows(), (Calls{"show 1 fresh 4 passive"}));
    at(5);
    shows();
    scan.ports = {charger(20, 3.25)}; // then a PD contract: 65 W
    at(6);
    EXPECT_EQ(shows(), (Calls{"show 1 settled 4 passive"}));
    at(7);
    EXPECT_EQ(shows(), Calls{});
}
