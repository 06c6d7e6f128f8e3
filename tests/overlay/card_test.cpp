/*
 * Tests the card that describes a port. Card::face turns a PortState, together with whether it has
 * settled, whether it is interactive and an eject state, into a symbol, tint, texts and an eject
 * part. A Card widget drives ejection through a function it is given, whose answer moves its state
 * to busy, ok, fail or unavailable. CardHost places a card in a panel-sized area with a margin,
 * and the look test grabs a real translucent panel window. Dock approval on an interactive card
 * goes through a callback that receives the dock's uid.
 */
#include "overlay/card.h"

#include "desktop/x11/x11_windows.h"
#include "ports.h"
#include "screens/geometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPalette>

#include <gtest/gtest.h>

using namespace testports;

namespace {

// settled, interactive and state go straight to Card::face, and want is the whole expected face,
// compared field by field.
struct FaceCase {
    const char* name;
    PortState p;
    bool settled, interactive;
    std::string state;
    CardFace want;
};

std::string detecting() {
    return T("Erkenne …", "Detecting …");
}

// Each case varies one input. An unsettled empty port shows the detecting title whatever
// interactive says. The states "busy", "ok" and "fail" replace the line, drop the detail and set
// the eject part. A button and tooltip appear only on an interactive card whose port has volumes.
std::vector<FaceCase> faceCases() {
    const std::string slowDetail =
        T("Backup, Photos · 100 GB ab 42 min", "Backup, Photos · 100 GB in about 42 min");
    const std::string slowVerdict =
        T("Kabel kann mehr. Stecker oder Gerät prüfen", "Cable can do more. Check plug or device");
    const std::string tip = T("Auswerfen: Backup, Photos", "Eject: Backup, Photos");
    const std::string eject = T("Auswerfen", "Eject");
    const std::string noData = T("Kein Datengerät erkannt", "No data device detected");
    // A device with no volumes: the card is interactive but has no eject control, and the device's
    // name becomes the line.
    PortState keyboard(1, true, "k", "left", {}, std::nullopt, {disk("Keyboard", 1.2e7, {})});
    // A CIO transport with a cable but no devices, so the title comes from the transport rather
    // than a speed.
    PortState thunderbolt(1, true, "t", "left", {"CIO"}, Cable{"40 Gb/s", 4e10, 100});
    // Two devices: the tooltip joins every volume in device order, while the line speaks of the
    // first volume only.
    PortState two(1, true, "2", "left", {}, std::nullopt,
                  {disk("One", 5e9, {"A"}), disk("Two", 5e9, {"B", "C"})});
    using E = EjectPart;
    return {
        {"detecting",
         empty(),
         false,
         false,
         "",
         {"cable.connector", Tint::Secondary, detecting(), {}, {}, E::None, "", ""}},
        {"detecting ignores interactive without volumes",
         empty(),
         false,
         true,
         "",
         {"cable.connector", Tint::Secondary, detecting(), {}, {}, E::None, "", ""}},
        {"no data",
         empty(),
         true,
         false,
         "",
         {"cable.connector",
          Tint::Secondary,
          T("Keine Daten", "No data"),
          noData,
          {},
          E::None,
          "",
          ""}},
        {"fast disk, not yet settled, shows its line",
         fastDisk(),
         false,
         true,
         "",
         {"bolt.fill",
          Tint::Green,
          "10 Gb/s",
          T("Projects · 100 GB ab 2 min", "Projects · 100 GB in about 2 min"),
          {},
          E::Button,
          T("Auswerfen: Projects", "Eject: Projects"),
          eject}},
        {"slow storage, interactive",
         slowDisk(),
         true,
         true,
         "",
         {"exclamationmark", Tint::Orange, "480 Mb/s", slowVerdict, slowDetail, E::Button, tip,
          eject}},
        {"slow storage, not interactive",
         slowDisk(),
         true,
         false,
         "",
         {"exclamationmark", Tint::Orange, "480 Mb/s", slowVerdict, slowDetail, E::None, "", ""}},
        {"ejecting",
         slowDisk(),
         true,
         true,
         "busy",
         {"exclamationmark",
          Tint::Orange,
          "480 Mb/s",
          T("Wird ausgeworfen …", "Ejecting …"),
          {},
          E::Busy,
          tip,
          eject}},
        {"ejected",
         slowDisk(),
         true,
         true,
         "ok",
         {"exclamationmark",
          Tint::Orange,
          "480 Mb/s",
          T("Ausgeworfen, Kabel kann raus", "Ejected, safe to unplug"),
          {},
          E::Done,
          tip,
          eject}},
        {"failed offers the button again",
         slowDisk(),
         true,
         true,
         "fail",
         {"exclamationmark",
          Tint::Orange,
          "480 Mb/s",
          T("In Gebrauch, nicht ausgeworfen", "In use, not ejected"),
          {},
          E::Button,
          tip,
          eject}},
        {"interactive without volumes has no eject control",
         keyboard,
         true,
         true,
         "",
         {"bolt.fill", Tint::Green, "12 Mb/s", "Keyboard", {}, E::None, "", ""}},
        {"thunderbolt without devices",
         thunderbolt,
         false,
         false,
         "",
         {"bolt.fill",
          Tint::Green,
          "Thunderbolt",
          T("Thunderbolt / USB4 verbunden", "Thunderbolt / USB4 connected"),
          {},
          E::None,
          "",
          ""}},
        {"every device's volumes in the tooltip",
         two,
         true,
         true,
         "",
         {"bolt.fill",
          Tint::Green,
          "5 Gb/s",
          T("A · 100 GB ab 4 min", "A · 100 GB in about 4 min"),
          {},
          E::Button,
          T("Auswerfen: A, B, C", "Eject: A, B, C"),
          eject}},
    };
}

TEST(CardFace, ShowsWhatThePortAndStateSay) {
    // SCOPED_TRACE labels any failure with the case name, since all the cases run in one test.
    for (const FaceCase& c : faceCases()) {
        SCOPED_TRACE(c.name);
        const CardFace f = Card::face(c.p, c.settled, c.interactive, c.state);
        EXPECT_EQ(f.symbol, c.want.symbol);
        EXPECT_EQ(f.tint, c.want.tint);
        EXPECT_EQ(f.title, c.want.title);
        EXPECT_EQ(f.line, c.want.line);
        EXPECT_EQ(f.detail, c.want.detail);
        EXPECT_EQ(f.eject, c.want.eject);
        EXPECT_EQ(f.tooltip, c.want.tooltip);
        EXPECT_EQ(f.accessible, c.want.accessible);
    }
}

// A name that turns the text around it (U+202E), breaks the line (U+2028)
// or hides (U+200B) shows as U+FFFD, as a control character does.
TEST(CardFace, InvisibleAndBidiCharactersAreShown) {
    PortState p(1, true, "", "", {}, std::nullopt,
                {disk("Stick", 4.8e8, {"Invoice\u202Egpj.exe", "A\u2028B\u200BC\x1b"})});
    const CardFace f = Card::face(p, true, true, "");
    // value_or("") lets an absent line or detail be scanned as empty text.
    for (const std::string& t : {f.title, f.line.value_or(""), f.detail.value_or(""), f.tooltip}) {
        SCOPED_TRACE(t);
        for (const char* c : {"\u202E", "\u2028", "\u200B", "\x1b"})
            EXPECT_EQ(t.find(c), std::string::npos);
    }
    // Each volume name keeps its letters with every such character replaced, and the names are
    // joined by ", ".
    EXPECT_NE(f.tooltip.find("Invoice\uFFFDgpj.exe, A\uFFFDB\uFFFDC\uFFFD"), std::string::npos)
        << f.tooltip;
}

TEST(CardFace, VolumesKeepDuplicatesInDeviceOrder) {
    PortState p(1, true, "", "", {}, std::nullopt,
                {disk("a", 1, {"X", "Y"}), disk("b", 1, {}), disk("c", 1, {"X"})});
    // Volumes are gathered across devices in order with repeats kept; a device with none adds
    // nothing.
    EXPECT_EQ(Card::volumes(p), (std::vector<std::string>{"X", "Y", "X"}));
}

// An ejection whose answer the test gives.
struct Ejector {
    std::vector<std::vector<std::string>> calls;
    // Kept when answerAtOnce is empty, so the test can answer later.
    std::function<void(arb::Result)> done;
    std::optional<arb::Result> answerAtOnce;
    // The returned function captures this, so the Ejector has to outlive every card built with it.
    EjectFn fn() {
        return [this](const std::vector<std::string>& v, std::function<void(arb::Result)> d) {
            calls.push_back(v);
            if (answerAtOnce)
                d(*answerAtOnce);
            else
                done = std::move(d);
        };
    }
};

// A Busy answer given during the click puts the card into fail with no detail and keeps the
// button. A later eject with no answer leaves it busy, and the button gives way.
TEST(CardEject, ImmediateFailureShowsTheButtonAgainAndAllowsARetry) {
    Ejector e;
    e.answerAtOnce = arb::Result::Busy;
    Card card(slowDisk(), true, true, true, e.fn());
    ASSERT_TRUE(card.ejectButton());
    // ejectButton is used as a QAbstractButton so that click() goes through the button's own
    // signal.
    static_cast<QAbstractButton*>(card.ejectButton())->click();
    EXPECT_EQ(card.state(), "fail");
    EXPECT_EQ(e.calls, (std::vector<std::vector<std::string>>{{"Backup", "Photos"}}));
    EXPECT_FALSE(card.face().detail);
    ASSERT_TRUE(card.ejectButton());

    e.answerAtOnce.reset();
    card.eject();
    EXPECT_EQ(card.state(), "busy");
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_FALSE(card.ejectButton()); // the spinner instead
}

// While busy, a second eject asks nothing new; after Done, later answers and ejects change
// nothing.
TEST(CardEject, LateSuccessShowsTheCheckMarkForGood) {
    Ejector e;
    Card card(slowDisk(), true, true, true, e.fn());
    card.eject();
    ASSERT_EQ(card.state(), "busy");
    card.eject(); // no second ejection while one runs
    EXPECT_EQ(e.calls.size(), 1u);
    e.done(arb::Result::Done);
    EXPECT_EQ(card.state(), "ok");
    e.done(arb::Result::Failed); // a stray second answer changes nothing
    EXPECT_EQ(card.state(), "ok");
    card.eject();
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST(CardEject, AnswerAfterTheCardIsGoneIsIgnored) {
    Ejector e;
    auto card = std::make_unique<Card>(slowDisk(), true, true, true, e.fn());
    card->eject();
    card.reset();
    // Reaching the end without a crash is the check, which SUCCEED records.
    e.done(arb::Result::Done); // must not touch the destroyed card
    SUCCEED();
}

// What each outcome of an ejection says: "In use, not ejected" is for a busy
// volume and the refusals, never for a disk service that cannot be reached.
TEST(CardEject, EachOutcomeHasItsLine) {
    // Busy and Failed share the state "fail" and its line, while Unavailable has its own state and
    // line.
    const struct {
        arb::Result r;
        const char* state;
        const char* en;
        const char* de;
    } cases[] = {
        {arb::Result::Done, "ok", "Ejected, safe to unplug", "Ausgeworfen, Kabel kann raus"},
        {arb::Result::Busy, "fail", "In use, not ejected", "In Gebrauch, nicht ausgeworfen"},
        {arb::Result::Failed, "fail", "In use, not ejected", "In Gebrauch, nicht ausgeworfen"},
        {arb::Result::Unavailable, "unavailable", "Not ejected: disk service unavailable",
         "Nicht ausgeworfen: kein Datenträgerdienst"},
    };
    for (const auto& c : cases) {
        Ejector e;
        e.answerAtOnce = c.r;
        Card card(slowDisk(), true, true, true, e.fn());
        card.eject();
        EXPECT_EQ(card.state(), c.state);
        // german() decides which of the two expected texts applies.
        EXPECT_EQ(card.face().line, german() ? c.de : c.en);
        // Every failure leaves the button for another try.
        EXPECT_EQ(card.face().eject,
                  c.r == arb::Result::Done ? EjectPart::Done : EjectPart::Button);
    }
}

// The pointer pressed the button where it was: the card must not shrink away
// from under it while it shows the progress and the outcome.
TEST(CardEject, TheCardKeepsItsWidthWhileEjectingAndAfter) {
    // Width is measured after adjustSize at each stage, so a shorter busy or outcome text must not
    // let the card narrow.
    Ejector e;
    Card card(slowDisk(), true, true, true, e.fn());
    card.adjustSize();
    const int before = card.width();
    card.eject();
    card.adjustSize();
    EXPECT_GE(card.width(), before) << "busy";
    e.done(arb::Result::Unavailable);
    card.adjustSize();
    EXPECT_GE(card.width(), before) << "outcome";
}

// With no eject function there is no one to ask, so the card goes straight to fail.
TEST(CardEject, WithoutAnEjectorTheCardReportsFailure) {
    Card card(slowDisk(), true, true, true);
    card.eject();
    EXPECT_EQ(card.state(), "fail");
}

// Sends a press and a release directly to the widget at a local point, so the click lands on
// exactly the pixel given.
void click(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

TEST(CardEject, OnlyTheCircleIsTheButton) {
    Ejector e;
    Card card(slowDisk(), true, true, true, e.fn());
    QWidget* b = card.ejectButton();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->toolTip().toStdString(), T("Auswerfen: Backup, Photos", "Eject: Backup, Photos"));
    EXPECT_EQ(b->accessibleName().toStdString(), T("Auswerfen", "Eject"));
    // (1,1) is a corner of the button's rectangle outside the circle, and (14,14) lies within it;
    // only the second reaches the ejector.
    click(b, QPoint(1, 1));
    EXPECT_TRUE(e.calls.empty());
    click(b, QPoint(14, 14));
    EXPECT_EQ(e.calls.size(), 1u);
}

// A host laid out in a panel-sized area.
struct Hosted {
    CardHost host;
    // The card's side comes from geom::left for the port, and the host is resized to 420 by 100
    // and laid out before any check.
    Hosted(const PortState& p, bool settled, bool interactive = false)
        : host(new Card(p, settled, geom::left(p), interactive)) {
        host.resize(420, 100);
        host.layout()->activate();
    }
};

TEST(CardHost, CardSitsAgainstItsScreenEdgeAtNaturalSize) {
    Hosted l(slowDisk(1, "left-back"), true), r(slowDisk(2, "right-front"), true);
    const QSize natural = l.host.card()->sizeHint();
    // The host adds 14 on each side, 28 in all, around the card's natural size.
    EXPECT_EQ(l.host.sizeHint(), natural + QSize(28, 28));
    EXPECT_EQ(l.host.card()->geometry().size(), natural);
    EXPECT_EQ(l.host.card()->x(), 14);
    // A right-hand card ends 14 short of the 420-wide area, mirroring the left card's offset of
    // 14.
    EXPECT_EQ(r.host.card()->geometry().right() + 1, 420 - 14);
    // Vertically centred, and the three lines fit the 100-point panel.
    EXPECT_LE(natural.height(), 100 - 28);
    EXPECT_NEAR(l.host.card()->geometry().center().y(), 50, 1);
}

TEST(CardHost, TextsTooLongForThePanelAreShortenedNotClipped) {
    // Eight volume names are more than 420 points can show, so a visible label must end in an
    // ellipsis and carry the full list as its tooltip.
    PortState many(1, true, "m", "left", {}, std::nullopt,
                   {disk("Hub", 4.8e8,
                         {"Backup", "Photos", "Music", "Videos", "Documents", "Archive 2019",
                          "Archive 2020", "Archive 2021"})});
    Hosted h(many, true, true);
    EXPECT_LE(h.host.sizeHint().width(), 420);
    const auto labels = h.host.card()->findChildren<QLabel*>();
    const auto shortened = std::find_if(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisibleTo(l->parentWidget()) && l->text().endsWith(QChar(0x2026));
    });
    ASSERT_NE(shortened, labels.end());
    EXPECT_TRUE((*shortened)->toolTip().startsWith("Backup, Photos, Music"));
}

// Every line an ejection can end with fits an interactive card whole, in
// both languages: none is shortened.
TEST(CardHost, EveryEjectOutcomeFitsWhole) {
    // nullopt leaves the ejection running, which covers the busy line as well.
    const std::optional<arb::Result> outcomes[] = {arb::Result::Done, arb::Result::Busy,
                                                   arb::Result::Failed, arb::Result::Unavailable,
                                                   std::nullopt};
    for (const auto& r : outcomes) {
        Ejector e;
        e.answerAtOnce = r;
        auto* card = new Card(slowDisk(), true, true, true, e.fn());
        CardHost host(card);
        host.resize(420, 100);
        card->eject();
        // Layout is activated after eject so the sizes reflect the outcome text.
        host.layout()->activate();
        SCOPED_TRACE(card->state());
        EXPECT_LE(host.sizeHint().width(), 420);
        // A shortened line carries its full text as its tooltip.
        for (QLabel* l : card->findChildren<QLabel*>()) {
            // Hidden labels are skipped; only text that is shown must fit.
            if (!l->isVisibleTo(card)) continue;
            EXPECT_TRUE(l->toolTip().isEmpty()) << l->toolTip().toStdString();
        }
    }
}

TEST(CardHost, ADetectingCardIsSmallerThanASettledOne) {
    // An empty unsettled port shows only the detecting title, so its host must be smaller in both
    // directions than an interactive settled one.
    Hosted detecting(empty(), false), settled(slowDisk(), true, true);
    EXPECT_LT(detecting.host.sizeHint().width(), settled.host.sizeHint().width());
    EXPECT_LT(detecting.host.sizeHint().height(), settled.host.sizeHint().height());
}

TEST(CardLook, RoundedCornersAreClearAndTheGlassIsNot) {
    // Run with a light and then a dark window colour, to show that the glass follows the palette.
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Drawn the way a panel shows it: in a translucent panel window.
        auto panel = X11Windows::shared().panel(geom::Rect{0, 150, 420, 100});
        auto* host = new CardHost(new Card(slowDisk(), true, true, true));
        panel->setContent(std::unique_ptr<QWidget>(host));
        QWidget* window = host->window();
        QPalette pal;
        pal.setColor(QPalette::Window, dark ? QColor(40, 40, 40) : QColor(240, 240, 240));
        window->setPalette(pal);
        window->layout()->activate();
        host->layout()->activate();

        // Converted to ARGB32 so that alpha can be read per pixel.
        const QImage img = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(img.size(), QSize(420, 100));
        const QRect c = host->card()->geometry().translated(host->pos());
        EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);                          // the margin
        EXPECT_EQ(qAlpha(img.pixel(c.left() + 1, c.top() + 1)), 0);     // outside the radius
        EXPECT_EQ(qAlpha(img.pixel(c.right() - 1, c.bottom() - 1)), 0); // outside the radius
        // Sampled 4 inside the left edge at mid height, away from the rounded corners.
        const QRgb glass = img.pixel(c.left() + 4, c.center().y());
        EXPECT_GT(qAlpha(glass), 200);
        // The glass is dark grey under the dark palette and light grey otherwise.
        EXPECT_EQ(qGray(glass) < 128, dark);
        // Text and symbol are drawn: some pixels differ clearly from the glass.
        int ink = 0;
        // Counts pixels at least 8 inside the card whose grey value differs from the glass by more
        // than 80.
        for (int y = c.top() + 8; y < c.bottom() - 8; ++y)
            for (int x = c.left() + 8; x < c.right() - 8; ++x)
                if (std::abs(qGray(img.pixel(x, y)) - qGray(glass)) > 80) ++ink;
        EXPECT_GT(ink, 200);
    }
}

} // namespace

// A dock waiting for approval: the interactive card offers "Allow" and
// "Always allow", each asking with the dock's unique id; the passing card
// says only the verdict.
TEST(CardApprove, InteractiveCardOffersAllow) {
    // A port whose dock is not yet authorized and carries a uid.
    PortState p(1, true, "u", "right-back", {"CIO"});
    p.dock = Dock{"Lenovo", "ThinkPad Thunderbolt 3 Dock", 2, 2e10};
    p.dock->authorized = false;
    p.dock->uid = "c6030000-0070-740e-2387-a91e4c1c5207";

    // A card that is not interactive gives only the waiting line and no allow text.
    const CardFace passing = Card::face(p, true, false, "");
    EXPECT_TRUE(passing.allow.empty());
    EXPECT_EQ(passing.line, T("Wartet auf Freigabe", "Waiting for approval"));

    std::vector<std::string> asked;
    // The last argument receives each approval as port number, dock uid and whether it should
    // always apply.
    Card card(p, true, false, true, {}, nullptr,
              [&](std::int64_t n, const std::string& uid, bool always) {
                  asked.push_back(std::to_string(n) + " " + uid + (always ? " always" : " once"));
              });
    EXPECT_EQ(card.face().allow, T("Zulassen", "Allow"));
    EXPECT_EQ(card.face().always, T("Immer zulassen", "Always allow"));
    ASSERT_TRUE(card.allowButton(false) && card.allowButton(true));
    card.allowButton(false)->click();
    card.allowButton(true)->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"1 c6030000-0070-740e-2387-a91e4c1c5207 once",
                                               "1 c6030000-0070-740e-2387-a91e4c1c5207 always"}));
    // The card still fits its panel with the buttons beside the text.
    EXPECT_LE(card.sizeHint().width(), int(geom::panelWidth) - 2 * CardHost::margin);

    // Once the dock is authorized, the card offers no allow button.
    p.dock->authorized = true;
    Card approved(p, true, false, true);
    EXPECT_FALSE(approved.allowButton(false));
}
