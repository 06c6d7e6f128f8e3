#include "app/launch.h"

#include "app/delegate.h"
#include "app/session.h"
#include "app/udev/names.h"
#include "app/udev/udev_changes.h"
#include "app/xdg/autostart.h"
#include "app/xi/xi_pointer.h"
#include "eject/eject.h"
#include "eject/udisks2/udisks2.h"
#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "overlay/overlay.h"
#include "overlay/qt_screens.h"
#include "overlay/trace.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int launch(int argc, char** argv) {
    if (!Session::has("DISPLAY") && !Session::has("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "plugscope: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY "
                             "is set); for a text report run: plugscope --dump\n");
        return 1;
    }
    // Wayland sessions run the cards through XWayland: they need a global
    // pointer and windows that stay above the others.
    if (Session::has("DISPLAY") && !Session::has("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string_view(platform).substr(0, 3) == "xcb" &&
        !Session::displayReachable()) {
        // Qt would abort inside its platform plugin; say it in one line instead.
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
    if (udevmap::describes(root, std::getenv(udevn::testbedDir)))
        changes = std::make_unique<UdevChanges>();
    else
        changes = std::make_unique<NoChanges>(); // a captured tree: the 1 s refresh sees changes
    XiPointer pointer;
    XdgAutostart loginItem(XdgAutostart::path(std::getenv),
                           QCoreApplication::applicationFilePath().toStdString());
    Delegate delegate(
        [] {
            trace::note("scan");
            return Hardware::scan();
        },
        overlay, clock, pointer, *changes, loginItem,
        [](const std::string& text) {
            QMessageBox::warning(nullptr, QStringLiteral("Plugscope"),
                                 QString::fromStdString(text));
        },
        std::vector<std::string>(argv + 1, argv + argc));
    // Set up once the event loop runs, as a finished launch.
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
