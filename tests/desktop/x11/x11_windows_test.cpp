/*
 * Tests the panels that the shared X11 window factory builds as Qt widgets. It checks the
 * conversion between the y-up frames, measured from the primary screen's bottom-left corner, and
 * Qt's y-down coordinates. It also checks the flags and attributes a fresh panel's window carries,
 * that click-through can be toggled while the panel is shown, and when animation completions run.
 * windowOf reaches the hidden Qt window by giving the panel a content widget, and until spins the
 * event loop for asynchronous results.
 */
#include "desktop/x11/x11_windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until `cond` holds or 5 s have passed; waits for events, never sleeps.
template <class F> bool until(F cond) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return cond();
}

// Hands the panel a fresh widget, so the panel now owns it, and keeps only a raw pointer to walk
// up to the top-level window. The returned window is usable only while the panel keeps that
// content.
QWidget* windowOf(Panel& p) {
    auto c = std::make_unique<QWidget>();
    QWidget* raw = c.get();
    p.setContent(std::move(c));
    return raw->window();
}

TEST(QtCoordinates, YUpFromThePrimarysBottomLeft) {
    // Primary at (100, 50), 1280 x 800: its bottom edge is Qt y 850.
    const auto q = qtwin::toQt(geom::Rect{0, 150, 420, 100}, 100, 50, 800);
    EXPECT_EQ(q.x, 100);
    EXPECT_EQ(q.y, 850 - 250);
    EXPECT_EQ(qtwin::fromQt(q, 100, 50, 800), (geom::Rect{0, 150, 420, 100}));
}

// A new panel starts click-through and off screen until front() is called. Its frame is exactly
// the rect it was created with.
TEST(QtPanel, IsAFramelessTopmostToolWindowThatNeverTakesFocus) {
    auto panel = X11Windows::shared().panel(geom::Rect{0, 150, 420, 100});
    QWidget* w = windowOf(*panel);
    const Qt::WindowFlags f = w->windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->clickThrough());
    EXPECT_FALSE(panel->onScreen());
    EXPECT_EQ(panel->frame(), (geom::Rect{0, 150, 420, 100}));
}

TEST(QtPanel, ClickThroughTogglesWithoutHidingTheWindow) {
    auto panel = X11Windows::shared().panel(geom::Rect{0, 150, 420, 100});
    panel->front();
    ASSERT_TRUE(panel->onScreen());
    panel->setClickThrough(false);
    EXPECT_TRUE(panel->onScreen());
    EXPECT_FALSE(panel->clickThrough());
    panel->setClickThrough(true);
    EXPECT_TRUE(panel->onScreen());
    EXPECT_TRUE(panel->clickThrough());
    // Neither showing the panel nor switching click-through may give any window the keyboard
    // focus.
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
}

TEST(QtPanel, AnimationEndsAtItsTargetsAndItsCompletionMayDropThePanel) {
    std::shared_ptr<Panel> panel = X11Windows::shared().panel(geom::Rect{-24, 150, 420, 100});
    panel->setAlpha(0);
    panel->front();
    bool in = false;
    // Slides from x −24 to 0 while fading alpha from 0 to 1. The completion runs once, after both
    // targets are reached.
    panel->animate(Animation{0.05, Easing::EaseOut, 1, geom::Rect{0, 150, 420, 100}},
                   [&] { in = true; });
    ASSERT_TRUE(until([&] { return in; }));
    EXPECT_DOUBLE_EQ(panel->alpha(), 1);
    EXPECT_EQ(panel->frame(), (geom::Rect{0, 150, 420, 100}));

    // A replaced animation never completes; the last one does, and drops the panel.
    std::weak_ptr<Panel> weak = panel;
    bool replacedDone = false;
    // This animation is replaced by the next call before it ends, so its completion must never
    // run.
    panel->animate(Animation{0.05, Easing::Default, 0.5, std::nullopt},
                   [&] { replacedDone = true; });
    Panel* raw = panel.get();
    // The completion owns the only shared_ptr, which was moved in. Resetting it inside the
    // callback destroys the panel from its own completion, and the weak_ptr then sees it expire.
    raw->animate(Animation{0.05, Easing::Default, 0, std::nullopt},
                 [p = std::move(panel)]() mutable {
                     p->out();
                     p.reset();
                 });
    ASSERT_TRUE(until([&] { return weak.expired(); }));
    EXPECT_FALSE(replacedDone);
}

} // namespace
