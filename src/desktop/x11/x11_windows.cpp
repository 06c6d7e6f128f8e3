/*
 * Makes each panel a frameless top-level Qt widget whose geometry, window opacity and input flag
 * carry the panel's frame, alpha and click-through state, with the qtwin helpers converting
 * between global y-up rectangles and Qt's y-down ones against the primary screen. QtPanel reaches
 * its window, content and running animation only through QPointers and deletes them later rather
 * than at once. Every direct setFrame or setAlpha first stops a running animation, so it cannot
 * later overwrite the value just set. animate runs a fade and an optional slide as one parallel
 * group and calls `done` when that group finishes. A stopped group never calls it.
 */
#include "desktop/x11/x11_windows.h"

#include "desktop/x11/names.h"
#include "overlay/easing.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qtwin {

// Flips y about the primary screen's bottom edge and rounds each value. For example, with the
// primary at (0, 0) and 1080 high, {10, 20, 100, 50} becomes x 10, y 1080 - 70 = 1010, w 100, h
// 50.
QtRect toQt(const geom::Rect& r, int primaryX, int primaryY, int primaryH) {
    const double bottom = primaryY + primaryH;
    return QtRect{int(std::lround(r.x + primaryX)), int(std::lround(bottom - (r.y + r.h))),
                  int(std::lround(r.w)), int(std::lround(r.h))};
}

// Inverse of toQt without rounding: y 1010, h 50 on a 1080-high primary gives 1080 - 1060 = 20. A
// round trip is exact only for whole-number rectangles.
geom::Rect fromQt(const QtRect& r, int primaryX, int primaryY, int primaryH) {
    const double bottom = primaryY + primaryH;
    return geom::Rect{double(r.x - primaryX), bottom - (r.y + r.h), double(r.w), double(r.h)};
}

} // namespace qtwin

namespace {

// With no primary screen this is an empty QRect at the origin with zero height, so both
// conversions then flip about y = 0.
QRect primary() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

QRect toQt(const geom::Rect& r) {
    const QRect p = primary();
    const auto q = qtwin::toQt(r, p.x(), p.y(), p.height());
    return QRect(q.x, q.y, q.w, q.h);
}

geom::Rect fromQt(const QRect& r) {
    const QRect p = primary();
    return qtwin::fromQt({r.x(), r.y(), r.width(), r.height()}, p.x(), p.y(), p.height());
}

// Blocks on one server round trip per call. With only_if_exists 0 the server creates the atom if
// needed, and a failed reply yields XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    if (!r) return XCB_ATOM_NONE;
    const xcb_atom_t a = r->atom;
    std::free(r);
    return a;
}

// Before the first map a client sets these properties itself (EWMH); Qt
// merges its own _NET_WM_STATE atoms with what it finds there.
void stickOnAllDesktops(QWidget* w) {
    auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x || !x->connection()) return;
    xcb_connection_t* c = x->connection();
    const auto win = xcb_window_t(w->winId());
    const std::vector<xcb_atom_t> states{atom(c, x11::netWmStateSticky),
                                         atom(c, x11::netWmStateSkipTaskbar),
                                         atom(c, x11::netWmStateSkipPager)};
    // REPLACE discards any states already on the window, leaving exactly these three.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom(c, x11::netWmState), XCB_ATOM_ATOM, 32,
                        states.size(), states.data());
    const std::uint32_t all = x11::allDesktops;
    // A single 32-bit CARDINAL, as _NET_WM_DESKTOP holds one desktop number.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom(c, x11::netWmDesktop),
                        XCB_ATOM_CARDINAL, 32, 1, &all);
    // Sends the requests now so they reach the server before Qt maps the window.
    xcb_flush(c);
}

// Every panel starts out click-through, since WindowTransparentForInput is among the initial
// flags.
Qt::WindowFlags panelFlags(X11Windows::Placement placement) {
    Qt::WindowFlags f = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                        Qt::WindowTransparentForInput;
    if (placement == X11Windows::Placement::OverrideRedirect) f |= Qt::X11BypassWindowManagerHint;
    return f;
}

class PanelWindow : public QWidget {
public:
    explicit PanelWindow(X11Windows::Placement placement)
        : QWidget(nullptr, panelFlags(placement)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFocusPolicy(Qt::NoFocus);
        auto* box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        winId(); // the native window exists from here on: flags and properties go to it
        // No window manager looks at an override-redirect window's state.
        if (placement == X11Windows::Placement::Managed) stickOnAllDesktops(this);
    }
};

class QtPanel : public Panel {
public:
    QtPanel(const geom::Rect& r, X11Windows::Placement placement) : w_(new PanelWindow(placement)) {
        setFrame(r);
    }
    ~QtPanel() override {
        if (!w_) return;
        w_->hide();
        w_->deleteLater(); // an animation of it may be delivering its own signal right now
    }

    void setFrame(const geom::Rect& r) override {
        // A running slide would otherwise keep moving the window after this.
        stop();
        w_->setGeometry(toQt(r));
    }
    geom::Rect frame() const override { return fromQt(w_->geometry()); }
    void setAlpha(double a) override {
        stop();
        w_->setWindowOpacity(a);
    }
    double alpha() const override { return w_->windowOpacity(); }
    void setClickThrough(bool on) override {
        // The handle exists because the PanelWindow constructor called winId().
        w_->windowHandle()->setFlag(Qt::WindowTransparentForInput, on);
    }
    bool clickThrough() const override {
        return w_->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput);
    }
    // The old content is detached and deleted later. A null view only clears it.
    void setContent(std::unique_ptr<QWidget> view) override {
        if (content_) {
            content_->hide();
            content_->setParent(nullptr);
            content_->deleteLater();
        }
        content_ = view.release();
        // Goes into the constructor's zero-margin layout, so it fills the window.
        if (content_) w_->layout()->addWidget(content_);
    }
    QWidget* content() const override { return content_; }
    void front() override {
        w_->show();
        w_->raise();
    }
    void out() override { w_->hide(); }
    bool onScreen() const override { return w_->isVisible(); }

    void animate(const Animation& a, std::function<void()> done) override {
        stop();
        // Parented to the window, so it dies with the window if the panel goes first.
        auto* group = new QParallelAnimationGroup(w_);
        // For example, 0.25 seconds gives 250 ms.
        const int ms = int(std::lround(a.seconds * 1000));
        auto* fade = new QPropertyAnimation(w_, "windowOpacity", group);
        fade->setDuration(ms);
        fade->setEasingCurve(easingCurve(a.easing));
        // No start value is given, so the fade starts from the current opacity and the slide from
        // the current geometry.
        fade->setEndValue(a.alpha);
        group->addAnimation(fade);
        if (a.frame) {
            auto* slide = new QPropertyAnimation(w_, "geometry", group);
            slide->setDuration(ms);
            slide->setEasingCurve(easingCurve(a.easing));
            slide->setEndValue(toQt(*a.frame));
            group->addAnimation(slide);
        }
        group_ = group;
        // The group is the context object, so stop()'s disconnect drops this handler and a
        // superseded animation never calls `done`.
        QObject::connect(group, &QAbstractAnimation::finished, group,
                         [group, done = std::move(done)]() mutable {
                             group->deleteLater();
                             // Moved out first: `done` may hold and destroy this panel.
                             auto fn = std::move(done);
                             done = nullptr;
                             if (fn) fn();
                         });
        group->start();
    }

private:
    void stop() {
        if (!group_) return;
        // Cuts the finished handler before stopping, so the old `done` cannot run.
        group_->disconnect();
        group_->stop();
        group_->deleteLater();
        group_ = nullptr;
    }

    QPointer<QWidget> w_;
    QPointer<QWidget> content_;
    QPointer<QParallelAnimationGroup> group_;
};

} // namespace

std::unique_ptr<Panel> X11Windows::panel(const geom::Rect& r) {
    // Every panel takes this instance's placement.
    return std::make_unique<QtPanel>(r, placement_);
}

X11Windows& X11Windows::shared() {
    // Created on first call with the default Managed placement.
    static X11Windows w;
    return w;
}
