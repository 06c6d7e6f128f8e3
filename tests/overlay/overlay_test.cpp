/*
 * Tests the Overlay's panel lifecycle against a fake clock, fake windows and one 1512 x 982
 * notebook screen. A show makes or reuses the port's panel, which slides in and fades in over 0.3
 * s. A countdown, hideSoon or hide then fades it out over 0.35 s, after which the window leaves
 * windows.live(). Time moves only through clock.advance, so every timer and animation step is
 * exact. The fixture's eject callback answers at once; OverlayEject keeps the answer back to test
 * timing while an ejection is outstanding.
 */
#include "overlay/overlay.h"

#include "loop/fake/fake_clock.h"
#include "overlay/card.h"
#include "overlay/fake/fake_windows.h"
#include "ports.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace testports;

namespace {

class OverlayTest : public ::testing::Test {
protected:
    FakeClock clock;
    FixedScreens screens{notebook()};
    FakeWindows windows{clock};
    // Each volume list handed to the eject callback, in call order.
    std::vector<std::vector<std::string>> ejected;
    // Declared last because members are built in declaration order and the overlay takes clock,
    // screens and windows by reference.
    Overlay overlay{
        clock, screens,
        [this](const std::vector<std::string>& v, std::function<void(arb::Result)> done) {
            ejected.push_back(v);
            // Answering inside the call means the card already has its outcome when eject()
            // returns, as the ejection test checks with state "ok".
            done(arb::Result::Done);
        },
        windows};

    // Records a failure unless exactly one panel is live, and returns the newest one.
    FakePanel& only() {
        EXPECT_EQ(windows.live().size(), 1u);
        return *windows.live().back();
    }
    // Null when the panel holds something other than a CardHost, such as a plain QWidget set
    // through setContent.
    Card* cardOf(FakePanel& panel) {
        auto* host = dynamic_cast<CardHost*>(panel.content());
        return host ? host->card() : nullptr;
    }
};

// The final frame and the frame the slide starts from, 24 px further outward: left-back goes from
// x -24 to 0, right from 1116 to 1092 (1512 - 420).
struct SideCase {
    const char* location;
    geom::Rect place, start;
};
// Lets gtest print a case as its location rather than as raw bytes.
void PrintTo(const SideCase& c, std::ostream* os) {
    *os << c.location;
}

class OverlaySide : public OverlayTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(OverlaySide, NewPanelStartsOutsideAndSlidesInWhileFading) {
    const SideCase c = GetParam();
    overlay.show(empty(2, c.location), true);

    FakePanel& panel = only();
    EXPECT_TRUE(overlay.visible(2));
    EXPECT_TRUE(panel.onScreen());
    EXPECT_EQ(panel.frame(), c.start);
    EXPECT_DOUBLE_EQ(panel.alpha(), 0);
    ASSERT_TRUE(panel.running());
    EXPECT_DOUBLE_EQ(panel.running()->seconds, 0.3);
    EXPECT_EQ(panel.running()->easing, Easing::EaseOut);

    clock.advance(0.3);
    EXPECT_EQ(panel.frame(), c.place);
    EXPECT_DOUBLE_EQ(panel.alpha(), 1);
    EXPECT_FALSE(panel.running());
}

INSTANTIATE_TEST_SUITE_P(
    Sides, OverlaySide,
    ::testing::Values(SideCase{"left-back", {0, 150, 420, 100}, {-24, 150, 420, 100}},
                      SideCase{"right", {1092, 110, 420, 100}, {1116, 110, 420, 100}}),
    [](const auto& info) {
        // Test names may not hold hyphens, so "left-back" becomes "leftback".
        std::string name = info.param.location;
        std::erase(name, '-');
        return name;
    });

// Toggling the interactive flag on the same port only flips click-through; made() staying at 1
// shows no second window was opened.
TEST_F(OverlayTest, ClickThroughFollowsInteractiveOnTheSamePanel) {
    overlay.show(slowDisk(), true, 4, true);
    EXPECT_FALSE(only().clickThrough());
    overlay.show(slowDisk(), true, 4, false);
    EXPECT_TRUE(only().clickThrough());
    EXPECT_EQ(windows.made(), 1);
}

// The second show at t = 1 restarts the 4 s countdown, so hiding comes at t = 5, not t = 4.
TEST_F(OverlayTest, SecondShowReplacesTheCardAndRestartsTheCountdown) {
    overlay.show(empty(), false, 4);
    const QWidget* first = only().content();
    clock.advance(1);
    overlay.show(fastDisk(), true, 4);
    EXPECT_EQ(windows.made(), 1);
    EXPECT_NE(only().content(), first);
    EXPECT_EQ(cardOf(only())->face().title, "10 Gb/s");

    clock.advance(3.9); // 4.9 s after the first show
    EXPECT_TRUE(overlay.visible(1));
    clock.advance(0.1); // 4 s after the second
    EXPECT_FALSE(overlay.visible(1));
    EXPECT_EQ(windows.live().size(), 1u); // still fading
    clock.advance(0.35);
    EXPECT_TRUE(windows.live().empty());
}

// Hiding at 0.15 s, mid fade-in, starts a 0.35 s alpha-only fade (no frame target) from the
// current alpha; the card stays where the slide left it.
TEST_F(OverlayTest, HideDuringFadeInFadesFromTheCurrentAlphaWhereTheCardStands) {
    overlay.show(empty(), true);
    clock.advance(0.15);
    FakePanel& panel = only();
    const double alpha = panel.alpha();
    const geom::Rect frame = panel.frame();
    ASSERT_GT(alpha, 0.1);
    ASSERT_LT(alpha, 0.9);

    overlay.hide(1);
    EXPECT_FALSE(overlay.visible(1));
    ASSERT_TRUE(panel.running());
    EXPECT_DOUBLE_EQ(panel.running()->seconds, 0.35);
    EXPECT_EQ(panel.running()->easing, Easing::Default);
    EXPECT_FALSE(panel.running()->frame);
    EXPECT_DOUBLE_EQ(panel.alpha(), alpha);

    clock.advance(0.2);
    EXPECT_LT(panel.alpha(), alpha);
    EXPECT_EQ(panel.frame(), frame);
    clock.advance(0.15);
    EXPECT_TRUE(windows.live().empty());
}

// Timeline: the countdown fires at 4, the old fade ends at 4.35, and the second show at 4.1 opens
// a new panel whose fade-in ends at 4.4.
TEST_F(OverlayTest, ShowWhileFadingMakesANewPanelBesideTheFadingOne) {
    overlay.show(empty(), true, 4);
    clock.advance(4.1); // countdown fired 0.1 s ago; fading
    ASSERT_FALSE(overlay.visible(1));
    FakePanel* old = windows.live().front();

    overlay.show(fastDisk(), true, 4);
    ASSERT_EQ(windows.live().size(), 2u);
    FakePanel* fresh = windows.live().back();
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(overlay.visible(1));
    // The new panel starts at the left-back slide start, not where the fading one stands.
    EXPECT_EQ(fresh->frame(), (geom::Rect{-24, 150, 420, 100}));
    EXPECT_DOUBLE_EQ(fresh->alpha(), 0);
    EXPECT_GT(old->alpha(), 0);

    clock.advance(0.25); // the old fade ends
    ASSERT_EQ(windows.live().size(), 1u);
    EXPECT_EQ(windows.live().front(), fresh);
    EXPECT_TRUE(overlay.visible(1));
    clock.advance(0.1);
    EXPECT_DOUBLE_EQ(fresh->alpha(), 1);
}

// The show at 0.2 s replaces the 0.4 s hideSoon with its own 4 s countdown, due at 4.2: visible at
// 4.1, gone at 4.3.
TEST_F(OverlayTest, HideSoonThenShowKeepsTheCardWithTheShowsCountdown) {
    overlay.show(empty(), true, 600, true);
    overlay.hideSoon(1, 0.4);
    clock.advance(0.2);
    overlay.show(empty(), true, 4, true);
    clock.advance(0.3); // past the 0.4 s
    EXPECT_TRUE(overlay.visible(1));
    clock.advance(3.6); // 3.9 s after the second show
    EXPECT_TRUE(overlay.visible(1));
    clock.advance(0.2);
    EXPECT_FALSE(overlay.visible(1));
}

// The second hideSoon at 0.3 moves the deadline to 0.7 and replaces the 600 s countdown: visible
// at 0.6, gone at 0.7.
TEST_F(OverlayTest, HideSoonShortensAndRenewsTheCountdown) {
    overlay.show(empty(), true, 600, true);
    overlay.hideSoon(1, 0.4);
    clock.advance(0.3);
    overlay.hideSoon(1, 0.4); // renewed
    clock.advance(0.3);
    EXPECT_TRUE(overlay.visible(1));
    clock.advance(0.1);
    EXPECT_FALSE(overlay.visible(1));
}

TEST_F(OverlayTest, HideAndHideSoonWithoutACardDoNothing) {
    overlay.hide(7);
    overlay.hideSoon(7, 0.5);
    clock.advance(1);
    EXPECT_FALSE(overlay.visible(7));
    EXPECT_EQ(windows.made(), 0);

    // A hide of another port leaves a shown card alone.
    overlay.show(empty(), true);
    overlay.hide(7);
    EXPECT_TRUE(overlay.visible(1));
}

// With no screen, show opens no window and starts no timer, and every geometry query is empty.
TEST_F(OverlayTest, NoScreenMeansNoPanelAndNoTimer) {
    screens.set({});
    overlay.show(empty(), true);
    EXPECT_FALSE(overlay.visible(1));
    EXPECT_EQ(windows.made(), 0);
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_FALSE(overlay.card(empty()));
    EXPECT_FALSE(overlay.edge(empty()));
    EXPECT_FALSE(Overlay::frame(empty(), screens));
}

// A show with no screen keeps the first card ("No data") and its countdown, still due at t = 4.
TEST_F(OverlayTest, ShowWithoutScreenLeavesAShownCardAndItsCountdownAlone) {
    overlay.show(empty(), true, 4);
    clock.advance(2);
    screens.set({});
    overlay.show(fastDisk(), true, 4);
    EXPECT_EQ(cardOf(only())->face().title, T("Keine Daten", "No data"));
    clock.advance(2);
    EXPECT_FALSE(overlay.visible(1));
}

// After an ejection answered Done, a new show gives a fresh card with empty state and the eject
// button back.
TEST_F(OverlayTest, NewShowAfterAnEjectionShowsAFreshCard) {
    overlay.show(slowDisk(), true, 600, true);
    cardOf(only())->eject();
    ASSERT_EQ(cardOf(only())->state(), "ok");
    ASSERT_EQ(ejected, (std::vector<std::vector<std::string>>{{"Backup", "Photos"}}));
    overlay.show(slowDisk(), true, 600, true);
    EXPECT_EQ(cardOf(only())->state(), "");
    EXPECT_EQ(cardOf(only())->face().eject, EjectPart::Button);
}

TEST_F(OverlayTest, StaticGeometryIsTheBuiltInScreens) {
    EXPECT_EQ(Overlay::size.width, 420);
    EXPECT_EQ(Overlay::size.height, 100);
    EXPECT_TRUE(Overlay::left(empty(1, "")));
    EXPECT_FALSE(Overlay::left(empty(1, "rightmost")));
    EXPECT_EQ(Overlay::screen(screens)->name, "eDP-1");
    // A right-side panel sits flush with the screen's right edge: 1512 - 420 = 1092.
    EXPECT_EQ(*Overlay::frame(empty(1, "right"), screens), (geom::Rect{1092, 110, 420, 100}));
    // The right edge strip is 6 px wide and 70 tall, starting 15 px below the panel's top (125 vs
    // 110).
    EXPECT_EQ(*overlay.edge(empty(1, "right")), (geom::Rect{1507, 125, 6, 70}));
}

TEST_F(OverlayTest, CardCoversTheMeasuredWidthAtItsEdge) {
    EXPECT_FALSE(overlay.card(empty())); // no panel yet

    const PortState l = slowDisk(1, "left-back"), r = slowDisk(2, "right");
    overlay.show(l, true);
    overlay.show(r, true);
    const double w = dynamic_cast<CardHost*>(windows.live()[0]->content())->sizeHint().width();
    ASSERT_GT(w, 150);
    ASSERT_LT(w, 420);
    // The card is the measured width plus one pixel, 80 tall and 10 px below the panel top. On the
    // left it starts at x -1; on the right it ends at 1512 + 1.
    EXPECT_EQ(*overlay.card(l), (geom::Rect{-1, 160, w + 1, 80}));
    EXPECT_EQ(*overlay.card(r), (geom::Rect{1512 - w, 120, w + 1, 80}));
}

TEST_F(OverlayTest, CardWidthIs300ForForeignContentAndCappedAtThePanel) {
    overlay.show(empty(), true);
    only().setContent(std::make_unique<QWidget>());
    // Content that is not a CardHost counts as 300 wide, plus the extra pixel.
    EXPECT_EQ(overlay.card(empty())->w, 301);

    // A host measuring wider than the panel (cards themselves shorten their texts to fit).
    struct WideHost : CardHost {
        using CardHost::CardHost;
        QSize sizeHint() const override { return QSize(560, 72); }
    };
    only().setContent(std::make_unique<WideHost>(new Card(empty(), true, true)));
    // A 560 px hint is capped at the 420 px panel, plus the extra pixel: 421.
    EXPECT_EQ(overlay.card(empty())->w, 421);
}

} // namespace

namespace {

// An ejection's progress and outcome stay readable after the pointer leaves:
// the release that would take a card away in 0.4 s waits 3 s, and an outcome
// that arrives while the card is on its way out gives it 3 s more.
TEST(OverlayEject, AnEjectionKeepsItsCardReadable) {
    FakeClock clock;
    FixedScreens screens{notebook()};
    FakeWindows windows{clock};
    // Holds the eject callback's completion, so the test decides when the outcome arrives.
    std::function<void(arb::Result)> answer;
    Overlay overlay{clock, screens,
                    [&](const std::vector<std::string>&, std::function<void(arb::Result)> done) {
                        answer = std::move(done);
                    },
                    windows};
    overlay.show(slowDisk(), true, 600, true);
    auto* host = dynamic_cast<CardHost*>(windows.live().back()->content());
    ASSERT_TRUE(host);
    host->card()->eject(); // pressed; the answer is still out
    ASSERT_TRUE(answer);

    overlay.hideSoon(1, 0.4); // the pointer left
    // 2.9 s is well past the 0.4 s asked for but inside the 3 s an ejection keeps its card.
    clock.advance(2.9);
    EXPECT_TRUE(overlay.visible(1)) << "Ejecting … must stay";
    // The outcome arrives at 2.9 s, so the card is due at 5.9: visible at 5.8, gone at 6.0.
    answer(arb::Result::Unavailable);
    clock.advance(2.9);
    EXPECT_TRUE(overlay.visible(1)) << "the outcome stays 3 s";
    clock.advance(0.2);
    EXPECT_FALSE(overlay.visible(1));

    // A card without an ejection goes as asked.
    overlay.show(slowDisk(2), true, 600, true);
    // Port 2 never ejected, so its 0.4 s holds and it is gone after 0.5 s.
    overlay.hideSoon(2, 0.4);
    clock.advance(0.5);
    EXPECT_FALSE(overlay.visible(2));
}

} // namespace
