#include "tray/delegate.h"

#include "loop/loop.h"
#include "model/lang.h"
#include "tray/host.h"
#include "tray/icon.h"
#include "tray/menu.h"
#include "tray/sni/item.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cstdio>

namespace {

const PortState* find(const std::vector<PortState>& list, std::int64_t n) {
    for (const PortState& p : list)
        if (p.number == n) return &p;
    return nullptr;
}

} // namespace

Delegate::Delegate(ScanFn scan, Cards& overlay, Clock& clock, PointerSource& pointer,
                   ChangeSource& changes, LoginItem& loginItem, AlertFn alert,
                   std::vector<std::string> args)
    : overlay(overlay), refresher(
                            clock, changes, [this] { refresh(); }, [this] { return busy(); }),
      history(clock), scan_(std::move(scan)), clock_(clock), pointer_(pointer),
      loginItem_(loginItem), alert_(std::move(alert)), args_(std::move(args)) {}

Delegate::~Delegate() = default;

bool Delegate::has(const std::string& arg) const {
    return std::find(args_.begin(), args_.end(), arg) != args_.end();
}

void Delegate::applicationDidFinishLaunching() {
    mainThread("applicationDidFinishLaunching");
    item = std::make_unique<QSystemTrayIcon>();
    if (!item) qFatal("plugscope: no status item");
    menu_ = std::make_unique<QMenu>();
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
    // The tray host opens the menu itself: Plasma and GNOME's extension read
    // it over DBusMenu, an XEmbed tray has Qt show it on a right click. It is
    // never opened by hand from `activated()` on Wayland: there such a popup has no
    // parent that had input, so Qt 6.4 shows it as a window in the middle of
    // the screen and Qt 6.9 refuses it. It is kept filled (after every scan),
    // since a host may read it before it says it is about to show it.
    item->setContextMenu(menu_.get());
    // Where a session bus is, the item is our own StatusNotifierItem (which
    // waits for a tray to appear), except under X11 with no tray on the bus
    // yet: there Qt's item can still find an XEmbed tray.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() &&
        (!x11 || (bus.interface() &&
                  bus.interface()->isServiceRegistered(QLatin1String(status::watcherService))))) {
        notifier = std::make_unique<sni::Item>(bus, menu_.get(), QStringLiteral("plugscope"),
                                               QStringLiteral("Plugscope"));
        if (!notifier->exported()) notifier.reset();
    }
    // On X11 a plain click opens the menu too, as a status item's menu does;
    // there the popup takes its grab from the click itself. (Our own item is
    // a menu: hosts open it themselves, and only one that cannot asks us.)
    if (x11 && notifier)
        notifier->activated = [this](QPoint) {
            mainThread("status item");
            menu_->popup(QCursor::pos());
        };
    else if (x11)
        connect(item.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason why) {
                    mainThread("status item");
                    if (why == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
                });

    // The icon's look follows the tray host, which may come, go or change.
    iconDirs_ = status::dataDirs();
    host_ = status::trayHost(QDBusConnection::sessionBus());
    if (QDBusConnection::sessionBus().isConnected()) {
        auto* hosts = new QDBusServiceWatcher(QLatin1String(status::watcherService),
                                              QDBusConnection::sessionBus(),
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(hosts, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            mainThread("tray host");
            host_ = status::trayHost(QDBusConnection::sessionBus());
            icon();
        });
    }

    ports = look();
    icon();
    arm();
    fillMenu();
    if (!notifier) item->show();
    if (notifier ? !notifier->watched() : !QSystemTrayIcon::isSystemTrayAvailable())
        std::fputs(("plugscope: " +
                    i18n::tr("no tray host in this session, so no icon and no menu; the cards at "
                             "the screen edge and plugscope --watch still work") +
                    "\n")
                       .c_str(),
                   stderr);
    listen();
    if (!pointer_.watch([this] {
            mainThread("pointer monitor");
            mouse(pointer_.pos());
        }))
        std::fputs(("plugscope: " +
                    i18n::tr("no global pointer events on this display; cards do not come out at "
                             "the screen edge") +
                    "\n")
                       .c_str(),
                   stderr);
    refresher.start();
    if (has("--demo")) showAll();
    if (has("--demo-hover"))
        for (const PortState& p : ports)
            if (p.active) overlay.show(p, true, demoTime, true);
    refresher.wake();
}

bool Delegate::busy() const {
    // A young connection may still change its speed or verdict without a
    // notification; a card on screen (an ejection runs from one) or a pointer
    // at the edge follows the ports as they are now; a port that keeps
    // dropping says so until one connection has held for a minute.
    if (!connectedAt.empty() || !held.empty() || dwell || poll) return true;
    for (const PortState& p : ports)
        if (overlay.visible(p.number) || p.dropping) return true;
    return false;
}

void Delegate::listen() {
    refresher.listen();
}

void Delegate::soon() {
    refresher.soon();
}

std::string Delegate::key(const PortState& p, double age) {
    const auto speed = p.speedText();
    return speed.value_or("") + "|" + p.verdict().value_or("") + "|" + p.detail() + "|" +
           ((age > settledAge || speed) ? "true" : "false");
}

std::vector<PortState> Delegate::look() {
    std::vector<PortState> fresh = scan_();
    history.note(fresh);
    return fresh;
}

void Delegate::refresh() {
    std::vector<PortState> fresh = look();
    if (fresh.empty()) {
        ports.clear();
        icon();
        arm();
        fillMenu();
        return;
    }
    for (const PortState& p : fresh) {
        const std::int64_t n = p.number;
        const PortState* old = find(ports, n);
        if (p.active) {
            if (!old || !old->active || old->uuid != p.uuid) {
                connectedAt[n] = clock_.now();
                shown.erase(n);
            }
            auto at = connectedAt.find(n);
            if (at == connectedAt.end()) continue; // established
            const double age = clock_.now() - at->second;
            const std::string k = key(p, age);
            auto s = shown.find(n);
            if (s != shown.end() && s->second == k) {
                // unchanged
            } else if (held.count(n)) {
                // the pointer holds this card; leave it alone
            } else {
                shown[n] = k;
                overlay.show(p, age > settledAge, cardTime, false);
            }
            if (age > trackingWindow) connectedAt.erase(n);
        } else {
            const bool tracked = connectedAt.erase(n) > 0;
            if (tracked || (old && old->active)) {
                overlay.hide(n);
                shown.erase(n);
                held.erase(n);
            }
        }
    }
    ports = std::move(fresh);
    icon();
    arm();
    fillMenu();
}

void Delegate::mouse(geom::Point point) {
    std::optional<std::int64_t> target;
    for (const PortState& p : ports) {
        if (!p.active) continue;
        const std::int64_t n = p.number;
        const auto c = overlay.visible(n) ? overlay.card(p) : std::nullopt;
        if (c && c->contains(point)) {
            if (held.count(n)) {
                overlay.hideSoon(n, holdTime);
            } else {
                held.insert(n);
                overlay.show(p, true, holdTime, true);
            }
        } else if (held.erase(n) && overlay.visible(n)) {
            overlay.hideSoon(n, releaseDelay);
        }
        if (!overlay.visible(n)) {
            if (auto e = overlay.edge(p); e && e->contains(point)) target = n;
        }
    }

    // A held port that is gone from the list (a scan that came back empty or
    // short) would otherwise keep the poll running for good.
    for (auto it = held.begin(); it != held.end();) {
        const PortState* p = find(ports, *it);
        if (p && p->active) {
            ++it;
            continue;
        }
        if (overlay.visible(*it)) overlay.hideSoon(*it, releaseDelay);
        it = held.erase(it);
    }

    if (!held.empty() && !poll) {
        poll = clock_.repeat(pollInterval, 0, [this] {
            mainThread("poll timer");
            mouse(pointer_.pos());
        });
    } else if (held.empty()) {
        poll.reset();
    }

    if (dwell && (!target || *target != dwell->port)) dwell.reset();
    if (target && !dwell) {
        const std::int64_t t = *target;
        dwell = Dwell{t, clock_.once(dwellDelay, [this, t] {
                          mainThread("dwell timer");
                          fire(t);
                      })};
    }
    refresher.wake();
}

void Delegate::arm() {
    std::vector<geom::Rect> bands;
    for (const PortState& p : ports)
        if (p.active)
            if (auto s = overlay.strip(p)) bands.push_back(*s);
    pointer_.arm(bands);
}

void Delegate::fire(std::int64_t t) {
    dwell.reset(); // destroys the timer that is running this; it allows that
    const std::vector<PortState> fresh = scan_();
    const PortState* p = nullptr;
    for (const PortState& q : fresh)
        if (q.number == t && q.active) {
            p = &q;
            break;
        }
    if (!p) return;
    const geom::Point at = pointer_.pos();
    const auto e = overlay.edge(*p);
    if (!e || !e->contains(at)) return;
    held.insert(t);
    overlay.show(*p, true, holdTime, true);
    mouse(pointer_.pos());
}

void Delegate::menuNeedsUpdate() {
    mainThread("menu");
    ports = look();
    icon();
    arm();
    fillMenu();
}

void Delegate::fillMenu() {
    if (!menu_) return;
    const menu::Model model =
        menu::build(ports, loginItem_.enabled(), approval_ && approval_->available());
    std::string key = model.fromUsb.value_or("") + "\n" + model.noPorts.value_or("") + "\n" +
                      model.showNow + "\n" + model.launchAtLogin + "\n" +
                      (model.loginChecked ? "1" : "0") + "\n" + model.quit;
    for (const menu::PortEntry& e : model.ports) {
        key += "\n" + e.title + (e.submenu ? "\t>" : "\t");
        for (const std::string& line : e.lines)
            key += "\t" + line;
        if (e.approve)
            key += "\t" + e.approve->uid + "\t" + e.approve->allow + "\t" + e.approve->always +
                   "\t" + e.approve->instead.value_or("");
    }
    // Rebuilding an unchanged menu would make a DBusMenu host read it again,
    // once a second, and close a submenu the user has open.
    if (key == menuKey_) return;
    menuKey_ = std::move(key);
    QMenu* m = menu_.get();
    m->clear();
    if (model.fromUsb) m->addAction(QString::fromStdString(*model.fromUsb))->setEnabled(false);
    for (const menu::PortEntry& e : model.ports) {
        const QString title = QString::fromStdString(e.title);
        if (e.submenu) {
            QMenu* sub = m->addMenu(title);
            for (const std::string& line : e.lines)
                sub->addAction(QString::fromStdString(line))->setEnabled(false);
            if (e.approve && e.approve->instead) {
                sub->addAction(QString::fromStdString(*e.approve->instead))->setEnabled(false);
            } else if (e.approve) {
                const std::int64_t n = e.number;
                const std::string uid = e.approve->uid;
                sub->addSeparator();
                sub->addAction(QString::fromStdString(e.approve->allow), this, [this, n, uid] {
                    mainThread("Allow");
                    approve(n, uid, approve::Mode::Once);
                });
                sub->addAction(QString::fromStdString(e.approve->always), this, [this, n, uid] {
                    mainThread("Always allow");
                    approve(n, uid, approve::Mode::Always);
                });
            }
        } else {
            m->addAction(title)->setEnabled(false);
        }
    }
    if (model.noPorts) m->addAction(QString::fromStdString(*model.noPorts))->setEnabled(false);
    m->addSeparator();
    m->addAction(QString::fromStdString(model.showNow), this, [this] {
        mainThread("Show now");
        showAll();
    });
    QAction* login = m->addAction(QString::fromStdString(model.launchAtLogin), this, [this] {
        mainThread("Launch at login");
        this->login();
    });
    login->setCheckable(true);
    login->setChecked(model.loginChecked);
    QAction* quit = m->addAction(QString::fromStdString(model.quit), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void Delegate::showAll() {
    for (const PortState& p : look())
        if (p.active) overlay.show(p, true, demoTime, false);
    refresher.wake();
}

void Delegate::approve(std::int64_t n, const std::string& uid, approve::Mode mode) {
    if (!approval_) return alert_(menu::instead(uid));
    approval_->authorize(uid, mode, [this, n, uid](approve::Result r) {
        mainThread("approval");
        switch (r) {
        case approve::Result::Done:
            break;
        case approve::Result::Denied:
            return alert_(i18n::tr("Not allowed to approve this device"));
        case approve::Result::Unavailable:
            return alert_(i18n::tr("The Thunderbolt service (boltd) is not running.") + " " +
                          menu::instead(uid));
        case approve::Result::Failed:
            return alert_(i18n::tr("The Thunderbolt service could not approve this device"));
        }
        // What the port is now, approved: its card, whatever refresh() has
        // shown for it before.
        refresh();
        if (const PortState* p = find(ports, n); p && p->active)
            overlay.show(*p, true, cardTime, false);
    });
}

void Delegate::login() {
    const auto error = loginItem_.enabled() ? loginItem_.disable() : loginItem_.enable();
    if (error) alert_(*error);
}

void Delegate::icon() {
    if (!item) qFatal("plugscope: no status item");
    const bool slow = status::slow(ports);
    const QColor color = QGuiApplication::palette().color(QPalette::WindowText);
    const QString name = status::symbolicName(slow, iconDirs_);
    // The icon depends on these only; handing the tray an equal icon again
    // would only make it repaint, once a second.
    const std::string key = std::to_string(slow) + "|" + color.name(QColor::HexArgb).toStdString() +
                            "|" + host_ + "|" + name.toStdString();
    if (key == iconKey_) return;
    iconKey_ = key;
    iconText_ = status::text(slow);
    item->setIcon(status::icon(slow, status::look(host_, color), name));
    item->setToolTip(QString::fromStdString(iconText_));
    if (notifier) {
        notifier->setIcon(item->icon());
        notifier->setToolTip(item->toolTip());
    }
}
