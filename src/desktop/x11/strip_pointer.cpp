#include "desktop/x11/strip_pointer.h"

#include "desktop/x11/x11_windows.h"
#include "screens/qt/qt_screens.h"

#include <QCursor>
#include <QEvent>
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

} // namespace strips

namespace {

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
    StripWindow(const geom::Rect& band, std::function<void()> crossed)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                               Qt::X11BypassWindowManagerHint),
          band_(band), crossed_(std::move(crossed)) {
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

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
            if (crossed_) crossed_();
        }
        return QWidget::event(e);
    }

private:
    geom::Rect band_;
    std::function<void()> crossed_;
};

StripPointer::StripPointer() = default;
StripPointer::~StripPointer() = default;

geom::Point StripPointer::pos() const {
    xcb_connection_t* c = connection();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!c || !screen) return strips::away;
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
    return true;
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
            next.push_back(std::make_unique<StripWindow>(b, [this] { entered(); }));
    }
    windows_ = std::move(next);
}

void StripPointer::entered() {
    if (moved_) moved_();
}
