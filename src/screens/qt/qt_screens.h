#pragma once
// The screens as QGuiApplication reports them, in the cards' coordinates:
// origin at the primary screen's bottom-left corner, y up.
//
// Implements: ScreenSource (screens/screens.h). Needs a QGuiApplication; with
// none, or no screens, the list is empty.

#include "screens/screens.h"

#include <QRect>

class QtScreens : public ScreenSource {
public:
    geom::Screens screens() const override;

    // Qt's global coordinates (y down) to the cards' (y up), given the primary
    // screen's Qt geometry P: X = x - P.x, Y = P.y + P.height - (y + h).
    static geom::Rect toGlobal(const QRect& r, const QRect& primary);
};
