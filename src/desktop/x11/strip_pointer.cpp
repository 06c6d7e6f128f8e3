#include "desktop/x11/strip_pointer.h"

#include "desktop/x11/x11_windows.h"
#include "screens/qt/qt_screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace strips {

geom::Point pos(const Seen& seen, const std::vector<geom::Rect>& bands) {
    if (!seen.overX) return away;
    if (!seen.strip || *seen.strip >= bands.size()) return seen.at;
    const geom::Rect& b = bands[*seen.strip];
    if (b.contains(seen.at)) return seen.at;
    // Half a point short of the maximum edges, which a rectangle leaves out.
    return {std::clamp(seen.at.x, b.minX(), std::max(b.minX(), b.maxX() - 0.5)),
            std::clamp(seen.at.y, b.minY(), std::max(b.minY(), b.maxY() - 0.5))};
}

void Crossings::left(bool toRoot, At at) {
    inside_ = false;
    stale_ = false;
    if (toRoot) gone_ = at;
}

void Crossings::entered(At at) {
    if (gone_ && *gone_ == at) {
        stale_ = true; // the server's new pick under a stale position
        return;
    }
    gone_.reset();
    stale_ = false;
    inside_ = true;
}

void Crossings::moved(At at) {
    // Motion is only ever sent to a window that has the pointer, and a
    // sample is only taken while the server places it in one.
    if (gone_ && *gone_ == at) return;
    gone_.reset();
    stale_ = false;
    inside_ = true;
}

} // namespace strips

namespace {

inline constexpr const char* xcbEventType = "xcb_generic_event_t";
// How often the position is sampled while the server holds a stale one in a
// window of ours: about the dwell's own resolution.
inline constexpr int samplePeriodMs = 150;

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

QRect primary() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

} // namespace

// A transparent, override-redirect, never-focused X window over one band.
// Qt gives it an ARGB visual (translucent background) and makes it
// InputOutput, so Xwayland backs it with a Wayland surface that the
// compositor sends pointer entries to.
class StripWindow : public QWidget {
public:
    explicit StripWindow(const geom::Rect& band)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                               Qt::X11BypassWindowManagerHint),
          band_(band) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
        const QRect p = primary();
        const auto q = qtwin::toQt(band, p.x(), p.y(), p.height());
        setGeometry(q.x, q.y, std::max(q.w, 1), std::max(q.h, 1));
        show();
        raise();
    }

    const geom::Rect& band() const { return band_; }

private:
    geom::Rect band_;
};

StripPointer::StripPointer() {
    QObject::connect(&sampler_, &QTimer::timeout, [this] { sample(); });
}

StripPointer::~StripPointer() {
    if (installed_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

geom::Point StripPointer::pos() const {
    xcb_connection_t* c = connection();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!c || !screen) return strips::away;
    // Gone from every window of ours: whatever the server reports now is
    // where the pointer was.
    if (installed_ && !crossings_.inside()) return strips::away;
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!root) return strips::away;
    xcb_query_pointer_reply_t* r =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root->root), nullptr);
    if (!r) return strips::away; // the display is gone
    strips::Seen seen;
    // Xwayland puts the pointer on the root window, with no child, while a
    // Wayland surface has it.
    seen.overX = r->same_screen && r->child != XCB_NONE;
    for (std::size_t i = 0; i < windows_.size(); ++i)
        if (xcb_window_t(windows_[i]->winId()) == r->child) seen.strip = i;
    std::free(r);
    // Qt maps the X server's pixels to its own (scaled) coordinates.
    const geom::Rect at =
        QtScreens::toGlobal(QRect(QCursor::pos(), QSize(1, 1)), screen->geometry());
    seen.at = {at.x, at.y + 1};
    return strips::pos(seen, bands_);
}

bool StripPointer::watch(std::function<void()> moved) {
    if (!connection()) return false;
    moved_ = std::move(moved);
    if (!installed_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        installed_ = true;
    }
    return true;
}

bool StripPointer::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != xcbEventType) return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    switch (ev->response_type & 0x7f) {
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(ev);
        // Crossings of the root window (Qt watches it too), into or out of a
        // window's own children, and those of grabs say nothing about where
        // the pointer went.
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data;
        if ((root && e->event == root->root) || e->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
            e->mode != XCB_NOTIFY_MODE_NORMAL)
            return false;
        const strips::Crossings::At at{e->root_x, e->root_y};
        if ((ev->response_type & 0x7f) == XCB_ENTER_NOTIFY)
            crossings_.entered(at);
        else
            crossings_.left(e->detail == XCB_NOTIFY_DETAIL_ANCESTOR, at);
        if (moved_) moved_();
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
        const bool was = crossings_.inside();
        crossings_.moved({e->root_x, e->root_y});
        if (!was && crossings_.inside() && moved_) moved_();
        break;
    }
    default:
        return false;
    }
    if (crossings_.watching() != sampler_.isActive()) {
        if (crossings_.watching())
            sampler_.start(samplePeriodMs);
        else
            sampler_.stop();
    }
    return false; // Qt handles them as ever
}

void StripPointer::sample() {
    xcb_connection_t* c = connection();
    if (!c) return;
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_pointer_reply_t* r =
        root ? xcb_query_pointer_reply(c, xcb_query_pointer(c, root->root), nullptr) : nullptr;
    if (!r) return;
    crossings_.moved({r->root_x, r->root_y});
    std::free(r);
    if (crossings_.watching()) return;
    sampler_.stop();
    if (crossings_.inside() && moved_) moved_();
}

void StripPointer::arm(const std::vector<geom::Rect>& bands) {
    if (!connection()) return;
    if (bands == bands_) return; // the refresh arms every second: keep what stands
    bands_ = bands;
    // Windows already over a band stay (no flicker, no lost entry); the rest go.
    std::vector<std::unique_ptr<StripWindow>> next;
    for (const geom::Rect& b : bands_) {
        auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const auto& w) { return w && w->band() == b; });
        if (it != windows_.end())
            next.push_back(std::move(*it));
        else
            next.push_back(std::make_unique<StripWindow>(b));
    }
    windows_ = std::move(next);
}
