/*
 * Lists QGuiApplication's screens with their frames converted to y-up coordinates whose origin is
 * the primary screen's bottom-left corner, records the primary's index as main, and flags screens
 * as built in by their names.
 */
#include "screens/qt/qt_screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The bottom edge as y + height; QRect::bottom() is one pixel less.
double bottom(const QRect& p) {
    return double(p.y()) + double(p.height());
}

} // namespace

geom::Rect QtScreens::toGlobal(const QRect& r, const QRect& primary) {
    return geom::Rect{double(r.x()) - primary.x(), bottom(primary) - (double(r.y()) + r.height()),
                      double(r.width()), double(r.height())};
}

geom::Screens QtScreens::screens() const {
    geom::Screens out;
    // Without a GUI application instance, whether none exists or only a core one does, the list
    // stays empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return out;
    const QRect p = primary->geometry();
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s == primary) out.main = out.list.size();
        const std::string name = s->name().toStdString();
        out.list.push_back(geom::Screen{name, toGlobal(s->geometry(), p), geom::builtInName(name)});
    }
    return out;
}
