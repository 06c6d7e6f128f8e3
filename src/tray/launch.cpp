#include "tray/launch.h"

#include "approve/bolt/bolt.h"
#include "changes/udev/udev_changes.h"
#include "desktop/wayland/backend.h"
#include "desktop/x11/strip_pointer.h"
#include "desktop/x11/x11_windows.h"
#include "desktop/x11/xi_pointer.h"
#include "eject/eject.h"
#include "eject/udisks2/udisks2.h"
#include "hardware/hardware.h"
#include "hardware/sysfs/machine.h"
#include "hardware/sysfs/no_ports.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "login/xdg/autostart.h"
#include "loop/qt/qt_loop.h"
#include "loop/trace.h"
#include "model/lang.h"
#include "model/text.h"
#include "notify/dbus/freedesktop.h"
#include "notify/notice_cards.h"
#include "overlay/overlay.h"
#include "screens/mutter/display_config.h"
#include "screens/qt/qt_screens.h"
#include "session/probe/probe.h"
#include "tray/delegate.h"
#include "tray/qt_platform.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// One line on standard error that ends the start, with what to run instead.
int fail(const std::string& why) {
    const std::string line =
        "plugscope: " + why + "; " + i18n::tr("for a text report run: plugscope --dump") + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
}

// A session variable as the user set it, shown safely.
std::string shown(const char* var) {
    const char* v = std::getenv(var);
    return std::string(var) + "=\"" + text::controlsReplaced(v ? v : "") + "\"";
}

} // namespace

int launch(int argc, char** argv) {
    if (!Session::has("DISPLAY") && !Session::has("WAYLAND_DISPLAY"))
        return fail(i18n::tr("no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)"));
    const Session::Facts facts = Session::probe();
    const Session::Path path = Session::choose(facts);
    if (path == Session::Path::Unreachable) {
        // A session left behind (a logout inside tmux, an ssh shell): Qt would
        // abort trying to reach it.
        std::string set;
        for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"})
            if (Session::has(var)) set += (set.empty() ? "" : ", ") + shown(var);
        return fail(i18n::tr("the graphical session does not answer (") + set + ")");
    }
    const bool xwayland = path == Session::Path::Xwayland;
    // Under Xwayland the cards are X windows even when the desktop asks Qt
    // for Wayland (QT_QPA_PLATFORM=wayland): as a Wayland client a card
    // cannot choose where it goes. With layer-shell the cards go over a
    // connection of their own, and Qt keeps its own platform for the tray and
    // menu: Wayland where its plugin is installed, else X11 through Xwayland.
    // Elsewhere an X display means xcb unless the user asks otherwise.
    const bool qtWayland = qtPlatform("wayland");
    const bool x11 = facts.x11;
    if (xwayland) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (!Session::has("QT_QPA_PLATFORM")) {
        if (x11 && (path != Session::Path::LayerShell || !qtWayland))
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        else if (!x11 && !qtWayland)
            return fail(i18n::tr("no X display, and Qt's Wayland platform (Debian package "
                                 "qt6-wayland) is not installed"));
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view qpa = platform ? platform : "";
    // Qt would abort inside its platform plugin; say it in one line instead.
    if (qpa.substr(0, 3) == "xcb" && !x11)
        return fail(i18n::tr("cannot open the display (") + shown("DISPLAY") + ")");
    if (qpa.substr(0, 7) == "wayland" && !facts.wayland)
        return fail(i18n::tr("the Wayland compositor does not answer (") +
                    shown("WAYLAND_DISPLAY") + ")");

    QApplication app(argc, argv);
    // No main window: closing the last card or alert must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("plugscope");
    QGuiApplication::setApplicationDisplayName("Plugscope");
    // The id of the installed desktop entry, icon and AppStream metadata: a
    // Wayland compositor matches the windows to the entry by it.
    QGuiApplication::setDesktopFileName("org.plugscope.Plugscope");

    QtLoop loop;
    QtScreens qtScreens;    // on Xwayland too: Qt reports its outputs and their places
    FixedScreens noScreens; // no cards
    // Plain X11: tool windows a window manager keeps on every workspace, and
    // XInput2 raw motion, which sees the pointer everywhere. Xwayland:
    // override-redirect windows (the compositor would place managed ones
    // itself), and edge strips, since the X server sees the pointer only over
    // X windows. Layer-shell: layer surfaces and edge strips over the
    // program's own Wayland connection.
    X11Windows x11Windows(xwayland ? X11Windows::Placement::OverrideRedirect
                                   : X11Windows::Placement::Managed);
    std::unique_ptr<PointerSource> x11Pointer;
    if (xwayland)
        x11Pointer = std::make_unique<StripPointer>();
    else
        x11Pointer = std::make_unique<XiPointer>();
    // GNOME: mutter says which of Xwayland's XWAYLAND<n> screens is the
    // notebook's own panel.
    std::unique_ptr<MutterScreens> mutterScreens;
    if (xwayland)
        mutterScreens = std::make_unique<MutterScreens>(qtScreens, QDBusConnection::sessionBus());
    ScreenSource* screens =
        mutterScreens ? static_cast<ScreenSource*>(mutterScreens.get()) : &qtScreens;
    WindowSystem* windows = &x11Windows;
    PointerSource* pointer = x11Pointer.get();
    std::unique_ptr<wayland::Backend> layerShell;
    if (path == Session::Path::LayerShell) {
        layerShell = wayland::open();
        if (layerShell) {
            screens = layerShell->screens.get();
            windows = layerShell->windows.get();
            pointer = layerShell->pointer.get();
        } else {
            std::fputs(("plugscope: " +
                        i18n::tr("the Wayland compositor stopped answering or lacks what "
                                 "layer-shell cards need; cards are off, the tray menu works") +
                        "\n")
                           .c_str(),
                       stderr);
            screens = &noScreens;
        }
    }
    const std::string root = Hardware::root();
    const EjectFn eject = Eject::fn(
        std::make_shared<arb::Udisks2>([root] { return reg::SysfsRegistry(root).mounts(); }));
    Overlay overlay(loop, *screens, eject, *windows);
    // No window can be put on screen (GNOME Shell with --no-x11, a compositor
    // with neither layer-shell nor Xwayland): each card goes out as a desktop
    // notification instead, where a notification server answers.
    std::unique_ptr<FreedesktopNotifier> notifier;
    std::unique_ptr<NoticeCards> notices;
    Cards* cards = &overlay;
    if (path == Session::Path::None) {
        notifier = std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), "Plugscope",
                                                         "org.plugscope.Plugscope");
        if (notifier->available()) {
            notices = std::make_unique<NoticeCards>(*notifier, eject);
            cards = notices.get();
        }
        std::fputs(("plugscope: " +
                    (notices ? i18n::tr("the Wayland compositor offers neither layer-shell nor "
                                        "Xwayland; cards go out as desktop notifications")
                             : i18n::tr("the Wayland compositor offers neither layer-shell nor "
                                        "Xwayland; cards are off, the tray menu works")) +
                    "\n")
                       .c_str(),
                   stderr);
        screens = &noScreens;
    }
    const std::unique_ptr<ChangeSource> changes = changesFor(root, loop);
    XdgAutostart loginItem(XdgAutostart::path(std::getenv),
                           QCoreApplication::applicationFilePath().toStdString());
    approve::Bolt bolt; // boltd on the system bus: "Allow" for a dock waiting for approval
    // The menu says it too when there are no ports; on a terminal the line
    // tells what to try.
    Delegate delegate(
        NoPorts::sayingOnce(
            [] {
                trace::note("scan");
                return Hardware::scan(Hardware::Ids::Skip); // shown only by --json
            },
            root),
        *cards, loop, *pointer, *changes, loginItem,
        [](const std::string& text) {
            QMessageBox::warning(nullptr, QStringLiteral("Plugscope"),
                                 QString::fromStdString(text));
        },
        std::vector<std::string>(argv + 1, argv + argc));
    delegate.approvals(&bolt);
    overlay.approveWith([&delegate](std::int64_t n, const std::string& uid, bool always) {
        delegate.approve(n, uid, always ? approve::Mode::Always : approve::Mode::Once);
    });
    // Set up once the event loop runs, as a finished launch.
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
