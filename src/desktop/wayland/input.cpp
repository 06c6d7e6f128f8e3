/*
 * Maps pointer positions on a panel widget that Qt never shows to the child widgets under them,
 * and delivers hover, enter, leave, press and release to those widgets as Qt events. inputRect and
 * target only read the widget tree. Mouse keeps the hovered and pressed widgets in QPointers, so a
 * widget deleted between events is dropped.
 */
#include "desktop/wayland/input.h"

#include "overlay/card.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace wayland {

// Only a CardHost gets a narrowed rect. For example, with a 400x300 panel, a card hint 260 wide
// and the card on the right: x = 400 - 260 = 140, y = 150 - 40 = 110.
QRect inputRect(const QWidget* content, QSize panel) {
    const auto* host = dynamic_cast<const CardHost*>(content);
    if (!host) return QRect(QPoint(0, 0), panel);
    // As wide as the card's natural size with its margins, never wider than the panel.
    const int w = std::min(host->sizeHint().width(), panel.width());
    const int x = host->card()->left() ? 0 : panel.width() - w;
    return QRect(x, panel.height() / 2 - 40, w, 80);
}

QWidget* target(QWidget* content, QPoint p) {
    if (!content || !content->rect().contains(p)) return nullptr;
    // childAt gives the deepest child. Disabled widgets are walked past up to their nearest
    // enabled ancestor.
    QWidget* w = content->childAt(p);
    while (w && !w->isEnabled())
        w = w->parentWidget();
    // Reaching content itself means the point lies between children, which counts as no target.
    return w == content ? nullptr : w;
}

namespace {

void send(QWidget* w, QEvent::Type type, QPointF local, QPointF global, Qt::MouseButtons buttons) {
    QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

QWidget* Mouse::move(QWidget* content, QPoint p) {
    QWidget* w = target(content, p);
    // The same widget as before gets no new enter event.
    if (w == hovered_) return w;
    away();
    hovered_ = w;
    if (!w) return nullptr;
    w->setAttribute(Qt::WA_UnderMouse, true);
    const QPointF local = w->mapFrom(content, QPointF(p));
    QEnterEvent e(local, local, QPointF(p));
    QApplication::sendEvent(w, &e);
    w->update();
    return w;
}

void Mouse::away() {
    // Held in a local QPointer because the Leave handler may delete the widget; the update is then
    // skipped.
    QPointer<QWidget> w = hovered_;
    hovered_.clear();
    if (!w) return;
    w->setAttribute(Qt::WA_UnderMouse, false);
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
    if (w) w->update();
}

QWidget* Mouse::press(QWidget* content, QPoint p) {
    QWidget* w = target(content, p);
    pressed_ = w;
    if (!w) return nullptr;
    send(w, QEvent::MouseButtonPress, w->mapFrom(content, QPointF(p)), QPointF(p), Qt::LeftButton);
    return w;
}

QWidget* Mouse::release(QWidget* content, QPoint p) {
    QPointer<QWidget> w = pressed_;
    pressed_.clear();
    // The press target is dropped if it was deleted or no longer sits inside this content.
    if (!w || !content || !content->isAncestorOf(w)) return nullptr;
    send(w, QEvent::MouseButtonRelease, w->mapFrom(content, QPointF(p)), QPointF(p), Qt::NoButton);
    return w;
}

} // namespace wayland
