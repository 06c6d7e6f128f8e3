#include "app/dump.h"

#include "overlay/qt_screens.h"

#include <QGuiApplication>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <xcb/xcb.h>

namespace Dump {

namespace {

// A free text on one line: ill-formed UTF-8 and control characters (a
// newline in a volume label, an escape sequence in a USB product name)
// become U+FFFD, so every port stays one line and nothing reaches the
// terminal as a command.
std::string clean(const std::string& s) {
    QString t = QString::fromUtf8(s.data(), qsizetype(s.size()));
    for (QChar& c : t)
        if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
    return t.toStdString();
}

std::string truncated(double v) {
    if (!std::isfinite(v)) return "?";
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

} // namespace

std::string report(const std::vector<PortState>& ports, const geom::Screens& screens) {
    const auto screen = geom::pick(screens);
    std::string out;
    for (const auto& p : ports) {
        std::string marker = "-";
        if (screen) {
            const geom::Rect e = geom::edge(p, screen->frame);
            marker = truncated(e.x + e.w / 2) + "," + truncated(e.y + e.h / 2);
        }
        const auto speed = p.speedText();
        const auto verdict = p.verdict();
        const std::string cable =
            p.cable ? p.cable->speed + " " + std::to_string(p.cable->watts) + "W" : "kein Chip";
        out += clean(p.place()) + " " + marker + " " + (p.active ? "aktiv" : "frei") + " " +
               clean(speed.value_or("-")) + " | " + clean(p.detail()) + " | " +
               clean(verdict.value_or("-")) + " | " + clean(cable) + "\n";
    }
    return out;
}

geom::Screens screens(const char* program) {
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return {};
    // Wayland sessions run Plugscope through XWayland: without an X display
    // there is no screen to ask.
    if (!set("DISPLAY")) return {};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool reachable = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    if (!reachable) return {};
    // Qt reads only the program name: the user's arguments are not its options.
    int argc = 1;
    char name[] = "plugscope";
    char* argv[] = {program ? const_cast<char*>(program) : name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    return QtScreens().screens();
}

} // namespace Dump
