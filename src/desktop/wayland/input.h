#pragma once
// Pointer input for a panel whose content widget Qt never shows: which part
// of the panel takes the pointer, which child widget a point falls on, and
// clicks delivered to it as Qt mouse events. Pure functions of the widget
// tree, testable without a compositor.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <QWidget>

namespace wayland {

// The part of a panel of size `panel` that takes the pointer while the panel
// is interactive, in panel coordinates: for a card, the card's width from
// the screen edge it sits against (the margins between them included), 80
// high and centred, so the pointer moving in from the edge never leaves it;
// for any other content, the whole panel.
QRect inputRect(const QWidget* content, QSize panel);

// The innermost enabled widget of `content` at `p` (panel coordinates), or
// none outside every child.
QWidget* target(QWidget* content, QPoint p);

// The pointer on a panel, delivered to its widgets as Qt events (positions in
// panel coordinates). The widget under the pointer is marked as such, so a
// button lights up as it does under Qt's own pointer. A left-button release
// goes to the widget that took the press, so a button acts on the first
// click. Each returns the widget that got the event.
class Mouse {
public:
    QWidget* move(QWidget* content, QPoint p);
    // The pointer has left the panel.
    void away();
    QWidget* press(QWidget* content, QPoint p);
    QWidget* release(QWidget* content, QPoint p);

private:
    QPointer<QWidget> pressed_;
    QPointer<QWidget> hovered_;
};

} // namespace wayland
