#pragma once
// The animation curves of the panels, for the window-system backends that
// animate with Qt's property animations.

#include "overlay/window.h"

#include <QEasingCurve>

QEasingCurve easingCurve(Easing e);
