// Panels on a real X server (run by ctest inside tests/support/desktop-session.sh;
// skipped on other platforms): the first click on a card's eject button acts
// although the panel never takes focus, a click-through card lets the click
// reach the window beneath, and panels are on every workspace.
#include "overlay/card.h"
#include "overlay/overlay.h"
#include "overlay/ports.h"
#include "x11/x11_windows.h"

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

// Polls cond while pumping the event loop in 20 ms slices for up to ms milliseconds, then checks
// cond once more so a condition that turns true on the last pass still counts; returns false on
// timeout.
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

// Moves the real pointer with xdotool and clicks button 1, so the X server routes the press as it
// would a user's; true only when xdotool exits with status 0.
bool clickAt(QPoint global) {
    return QProcess::execute("xdotool", {"mousemove", QString::number(global.x()),
                                         QString::number(global.y()), "click", "1"}) == 0;
}

// A frameless full-screen window under the panels whose presses count the clicks that reach it, so
// a test can tell whether a card took a click or let it through.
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
        // The fake screen list mirrors the real primary screen's size at origin 0,0, so panels the
        // overlay places land on the visible screen.
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        screens.set(geom::Screens{
            {geom::Screen{"eDP-1", geom::Rect{0, 0, double(g.width()), double(g.height())}, true}},
            0});
        beneath.setWindowFlag(Qt::FramelessWindowHint);
        beneath.setGeometry(g);
        beneath.show();
        // Beneath must be mapped and exposed first, or a click that passes through a card would
        // find no window to count it.
        ASSERT_TRUE(until([&] { return beneath.windowHandle()->isExposed(); }));
    }

    // Returns the Card inside the first visible top-level widget, or nullptr while no panel shows
    // one yet.
    Card* shownCard() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (auto* c = w->findChild<Card*>()) return c;
        return nullptr;
    }

    QtClock clock;
    FixedScreens screens;
    Beneath beneath;
    std::vector<std::vector<std::string>> ejected;
    Overlay overlay{clock, screens,
                    [this](const std::vector<std::string>& v, std::function<void(bool)> done) {
                        ejected.push_back(v);
                        done(true);
                    },
                    X11Windows::shared()};
};

TEST_F(X11Panels, FirstClickOnTheEjectButtonActsWithoutFocus) {
    overlay.show(slowDisk(), true, 60, true);
    Card* card = nullptr;
    ASSERT_TRUE(
        until([&] { return (card = shownCard()) && card->window()->windowHandle()->isExposed(); }));
    // The button's global position is read only after the slide, so the click lands where the
    // button ends up.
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
    // Shown a second time with interactive false, the same panel turns click-through instead of a
    // second one appearing.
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
    // 4294967295 is 0xFFFFFFFF, the EWMH desktop value that means all desktops.
    EXPECT_TRUE(out.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << out.toStdString();
}

} // namespace
