#include "app/launch.h"

#include "app/delegate.h"
#include "app/udev/udev_changes.h"
#include "app/xdg/autostart.h"
#include "app/xi/xi_pointer.h"
#include "eject/eject.h"
#include "eject/udisks2/udisks2.h"
#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "overlay/overlay.h"
#include "overlay/qt_screens.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool set(const char* var) {
    const char* v = std::getenv(var);
    return v && *v;
}

// Qt aborts when it cannot reach the display; say it in one line instead.
bool displayReachable() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
}

} // namespace

int launch(int argc, char** argv) {
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "plugscope: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY "
                             "is set); for a text report run: plugscope --dump\n");
        return 1;
    }
    // Wayland sessions run the cards through XWayland: they need a global
    // pointer and windows that stay above the others.
    if (set("DISPLAY") && !set("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string_view(platform).substr(0, 3) == "xcb" && !displayReachable()) {
        std::fprintf(stderr,
                     "plugscope: cannot open the display \"%s\"; for a text report run: "
                     "plugscope --dump\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }

    QApplication app(argc, argv);
    // No main window: closing the last card or alert must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("plugscope");
    QGuiApplication::setApplicationDisplayName("Plugscope");
    QGuiApplication::setDesktopFileName("plugscope");

    QtClock clock;
    QtScreens screens;
    const std::string root = Hardware::root();
    Overlay overlay(clock, screens, Eject::fn(std::make_shared<arb::Udisks2>([root] {
                        return reg::SysfsRegistry(root).mounts();
                    })));
    std::unique_ptr<ChangeSource> changes;
    if (root == "/")
        changes = std::make_unique<UdevChanges>();
    else
        changes = std::make_unique<NoChanges>(); // a captured tree: the 1 s refresh sees changes
    XiPointer pointer;
    XdgAutostart loginItem(XdgAutostart::path(std::getenv),
                           QCoreApplication::applicationFilePath().toStdString());
    Delegate delegate([] { return Hardware::scan(); }, overlay, clock, pointer, *changes, loginItem,
                      [](const std::string& text) {
                          QMessageBox::warning(nullptr, QStringLiteral("Plugscope"),
                                               QString::fromStdString(text));
                      },
                      std::vector<std::string>(argv + 1, argv + argc));
    // Set up once the event loop runs, as a finished launch.
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
