// Panels on a real X server (run by ctest inside tests/support/desktop-session.sh;
// skipped on other platforms): the first click on a card's eject button acts
// although the panel never takes focus, a click-through card lets the click
// reach the window beneath, and panels are on every workspace. The edge
// strips of the Xwayland path: entering and leaving one is a movement, inside
// it the pointer is in its band, over the bare desktop it is nowhere.
#include "desktop/x11/strip_pointer.h"
#include "desktop/x11/x11_windows.h"
#include "loop/qt/qt_loop.h"
#include "overlay/card.h"
#include "overlay/overlay.h"
#include "overlay/ports.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace testports;

namespace {

template <class F> bool until(F cond, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return cond();
}

// Lets the event loop run for `ms` whatever happens (waiting for events, not sleeping).
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool moveTo(QPoint global) {
    return QProcess::execute("xdotool", {"mousemove", QString::number(global.x()),
                                         QString::number(global.y())}) == 0;
}

bool clickAt(QPoint global) {
    return QProcess::execute("xdotool", {"mousemove", QString::number(global.x()),
                                         QString::number(global.y()), "click", "1"}) == 0;
}

class Beneath : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class X11Panels : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        screens.set(geom::Screens{
            {geom::Screen{"eDP-1", geom::Rect{0, 0, double(g.width()), double(g.height())}, true}},
            0});
        beneath.setWindowFlag(Qt::FramelessWindowHint);
        beneath.setGeometry(g);
        beneath.show();
        ASSERT_TRUE(until([&] { return beneath.windowHandle()->isExposed(); }));
    }

    Card* shownCard() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (auto* c = w->findChild<Card*>()) return c;
        return nullptr;
    }

    QtLoop clock;
    FixedScreens screens;
    Beneath beneath;
    std::vector<std::vector<std::string>> ejected;
    Overlay overlay{
        clock, screens,
        [this](const std::vector<std::string>& v, std::function<void(arb::Result)> done) {
            ejected.push_back(v);
            done(arb::Result::Done);
        },
        X11Windows::shared()};
};

TEST_F(X11Panels, FirstClickOnTheEjectButtonActsWithoutFocus) {
    overlay.show(slowDisk(), true, 60, true);
    Card* card = nullptr;
    ASSERT_TRUE(
        until([&] { return (card = shownCard()) && card->window()->windowHandle()->isExposed(); }));
    settle(500); // slide-in done
    QWidget* button = card->ejectButton();
    ASSERT_TRUE(button);
    ASSERT_TRUE(clickAt(button->mapToGlobal(button->rect().center())));
    EXPECT_TRUE(until([&] { return !ejected.empty(); }));
    EXPECT_EQ(card->state(), "ok");
    EXPECT_FALSE(card->window()->isActiveWindow());
    EXPECT_EQ(beneath.presses, 0);
}

TEST_F(X11Panels, ClickThroughCardLetsTheClickReachTheWindowBeneath) {
    overlay.show(slowDisk(), true, 60, true);
    overlay.show(slowDisk(), true, 60, false); // same panel, now click-through
    Card* card = nullptr;
    ASSERT_TRUE(
        until([&] { return (card = shownCard()) && card->window()->windowHandle()->isExposed(); }));
    settle(500);
    EXPECT_TRUE(card->window()->isVisible());
    ASSERT_TRUE(clickAt(card->mapToGlobal(card->rect().center())));
    EXPECT_TRUE(until([&] { return beneath.presses > 0; }));
    EXPECT_TRUE(ejected.empty());
}

TEST_F(X11Panels, PanelsAreStickyOnEveryDesktop) {
    overlay.show(empty(), true, 60);
    Card* card = nullptr;
    ASSERT_TRUE(
        until([&] { return (card = shownCard()) && card->window()->windowHandle()->isExposed(); }));
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(card->window()->winId()), "_NET_WM_STATE",
                          "_NET_WM_DESKTOP"});
    ASSERT_TRUE(xprop.waitForFinished(5000));
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    EXPECT_TRUE(out.contains("_NET_WM_STATE_STICKY")) << out.toStdString();
    EXPECT_TRUE(out.contains("_NET_WM_STATE_ABOVE")) << out.toStdString();
    EXPECT_TRUE(out.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << out.toStdString();
}

class X11Strips : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
        g = QGuiApplication::primaryScreen()->geometry();
        ASSERT_TRUE(moveTo(g.center())); // over the bare root window
        ASSERT_TRUE(pointer.watch([this] { ++moves; }));
    }

    bool onScreen(geom::Point p) const {
        return geom::Rect{0, 0, double(g.width()), double(g.height())}.contains(p);
    }
    // The strip's window, once the X server shows it.
    bool stripShown() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->size() == QSize(1, 70) && w->windowHandle()->isExposed())
                return true;
        return false;
    }

    QRect g;
    StripPointer pointer;
    int moves = 0;
    // 1 x 70 at the left edge, 300 to 370 points up from the screen's bottom.
    const geom::Rect band{0, 300, 1, 70};
    QPoint inBand() const { return QPoint(0, g.height() - 335); }
};

TEST_F(X11Strips, EnteringAStripPutsThePointerInItsBandAndLeavingTakesItAway) {
    pointer.arm({band});
    ASSERT_TRUE(until([&] { return stripShown(); }));
    settle(200);
    EXPECT_FALSE(onScreen(pointer.pos())) << "over no window of ours the pointer is nowhere";

    const int before = moves;
    ASSERT_TRUE(moveTo(inBand()));
    ASSERT_TRUE(until([&] { return moves > before; })) << "entering the strip is no movement";
    const geom::Point in = pointer.pos();
    EXPECT_TRUE(band.contains(in)) << in.x << "," << in.y;

    const int inside = moves;
    ASSERT_TRUE(moveTo(g.center()));
    ASSERT_TRUE(until([&] { return moves > inside; })) << "leaving the strip is no movement";
    EXPECT_FALSE(onScreen(pointer.pos()));

    // Armed anew with the same band: the same window stays and still reports.
    pointer.arm({band});
    const int again = moves;
    ASSERT_TRUE(moveTo(inBand()));
    EXPECT_TRUE(until([&] { return moves > again; }));
    ASSERT_TRUE(moveTo(g.center()));

    // Disarmed: no window, no movement at the edge.
    pointer.arm({});
    settle(200);
    const int gone = moves;
    ASSERT_TRUE(moveTo(inBand()));
    settle(300);
    EXPECT_EQ(moves, gone);
    EXPECT_FALSE(onScreen(pointer.pos()));
}

TEST_F(X11Strips, OverAnInteractiveCardThePositionIsTheServers) {
    QtLoop clock;
    FixedScreens screens(geom::Screens{
        {geom::Screen{"eDP-1", geom::Rect{0, 0, double(g.width()), double(g.height())}, true}}, 0});
    X11Windows windows(X11Windows::Placement::OverrideRedirect);
    Overlay overlay(
        clock, screens, [](const auto&, auto done) { done(arb::Result::Done); }, windows);
    overlay.show(slowDisk(), true, 60, true);
    const auto r = overlay.card(slowDisk());
    ASSERT_TRUE(r);
    QWidget* card = nullptr;
    ASSERT_TRUE(until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<Card*>() && w->windowHandle()->isExposed()) card = w;
        return card != nullptr;
    }));
    settle(500); // slide-in done
    // A point inside the card, 100 points in from the left edge.
    const QPoint at(100, g.height() - int(r->midY()));
    ASSERT_TRUE(moveTo(at));
    ASSERT_TRUE(until([&] { return r->contains(pointer.pos()); }));
    const geom::Point p = pointer.pos();
    EXPECT_DOUBLE_EQ(p.x, 100);
    EXPECT_DOUBLE_EQ(p.y, r->midY());
    ASSERT_TRUE(moveTo(g.center()));
}

} // namespace
