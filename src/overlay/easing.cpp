/*
 * Builds each panel easing as one cubic Bézier segment from (0, 0) to (1, 1), as Qt property
 * animations expect.
 */
#include "overlay/easing.h"

#include <QPointF>

QEasingCurve easingCurve(Easing e) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    if (e == Easing::EaseOut)
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    else
        c.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1), QPointF(1, 1));
    return c;
}
