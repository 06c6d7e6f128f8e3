/*
 * Builds each card symbol as a filled QPainterPath on the 24-unit grid, then scales it to the size
 * asked for. path() picks a builder by name, and known() calls path() at grid size, so a name
 * counts as known exactly when its builder gives a non-empty path. Builders turn centre lines into
 * outlines with stroke() and join them to filled shapes with united(), so each symbol is drawn
 * with a single fill.
 */
#include "overlay/symbols.h"

#include <QPainterPathStroker>
#include <QPolygonF>

namespace symbols {

namespace {

// Drawn on a 24 x 24 grid, then scaled.
constexpr double grid = 24;

// Round caps and joins round off line ends and corners; simplified() turns the stroker's
// self-overlapping outline into plain regions, which then fill the same under either fill rule.
QPainterPath stroke(const QPainterPath& line, double width) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(line).simplified();
}

QPainterPath exclamation() {
    QPainterPath bar;
    bar.moveTo(12, 4);
    bar.lineTo(12, 14);
    // The bar runs from y 4 to 14 and is 4.6 wide with round caps, so it covers 1.7 to 16.3; the
    // dot covers 17.1 to 22.5, which leaves a gap of 0.8 grid units.
    QPainterPath p = stroke(bar, 4.6);
    p.addEllipse(QPointF(12, 19.8), 2.7, 2.7);
    return p;
}

QPainterPath bolt() {
    const QPolygonF shape{{14.2, 1.5},  {4.2, 13.6},  {11.2, 13.6}, {9.6, 22.5},
                          {19.8, 10.2}, {12.8, 10.2}, {14.2, 1.5}};
    QPainterPath p;
    p.addPolygon(shape);
    // Round the sharp tips a little, as a bold glyph would be.
    return p.united(stroke(p, 1.2)).simplified();
}

QPainterPath connector() {
    QPainterPath p;
    // Two contacts, the plug's head, its neck and the cable.
    p.addRoundedRect(QRectF(8.2, 1.5, 2.4, 4.5), 0.8, 0.8);
    p.addRoundedRect(QRectF(13.4, 1.5, 2.4, 4.5), 0.8, 0.8);
    p.addRoundedRect(QRectF(5.5, 5.5, 13, 9.5), 2.4, 2.4);
    p.addRoundedRect(QRectF(8.5, 14, 7, 4), 1.2, 1.2);
    QPainterPath cable;
    cable.moveTo(12, 17);
    cable.lineTo(12, 22.5);
    // The cable starts at y 17, inside the neck (y 14 to 18), and the neck overlaps the head (y
    // 5.5 to 15), so the union is one connected plug.
    return p.united(stroke(cable, 3)).simplified();
}

QPainterPath check() {
    QPainterPath line;
    line.moveTo(4.5, 12.8);
    line.lineTo(9.8, 18.2);
    line.lineTo(19.5, 5.8);
    return stroke(line, 3.2);
}

QPainterPath eject() {
    QPainterPath p;
    const QPolygonF tri{{12, 3.5}, {20.5, 13.2}, {3.5, 13.2}, {12, 3.5}};
    QPainterPath t;
    t.addPolygon(tri);
    // As in bolt(), a thin stroke merged with the triangle rounds its sharp tips.
    p = t.united(stroke(t, 1.6));
    p.addRoundedRect(QRectF(3.5, 16.5, 17, 3.6), 1.4, 1.4);
    return p.simplified();
}

} // namespace

bool known(const std::string& name) {
    // Grid size means a scale factor of 1, so nothing but the builder's own path is tested.
    return !path(name, grid).isEmpty();
}

QPainterPath path(const std::string& name, double size) {
    QPainterPath p;
    // An unknown name returns the empty path before any scaling.
    if (name == "exclamationmark")
        p = exclamation();
    else if (name == "bolt.fill")
        p = bolt();
    else if (name == "cable.connector")
        p = connector();
    else if (name == "checkmark")
        p = check();
    else if (name == "eject.fill")
        p = eject();
    else
        return p;
    // Size 48 gives a factor of 2, so the grid point (12, 4) lands at (24, 8).
    QTransform t;
    t.scale(size / grid, size / grid);
    return t.map(p);
}

} // namespace symbols
