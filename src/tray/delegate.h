#pragma once
// The menu-bar application: owns every piece of mutable state of the running
// program and is driven only by callbacks on the main thread (timers, hardware
// change notifications, pointer movement, the menu about to open).

#include "approve/approval.h"
#include "changes/changes.h"
#include "changes/history.h"
#include "changes/refresher.h"
#include "login/login.h"
#include "loop/clock.h"
#include "model/port.h"
#include "overlay/cards.h"
#include "overlay/pointer.h"

#include <QColor>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenu;
class QSystemTrayIcon;
namespace sni {
class Item;
}

class Delegate : public QObject {
public:
    using ScanFn = std::function<std::vector<PortState>()>;
    // Shows an error text to the user and returns once it was dismissed.
    using AlertFn = std::function<void(const std::string&)>;

    // Timing, in seconds.
    static constexpr double settledAge = 3;
    static constexpr double trackingWindow = 8;
    static constexpr double cardTime = 4;
    static constexpr double demoTime = 8;
    static constexpr double dwellDelay = 0.2;
    static constexpr double holdTime = 600;
    static constexpr double releaseDelay = 0.4;
    static constexpr double pollInterval = 0.15;
    static constexpr double soonDelay = Refresher::soonDelay;
    static constexpr double refreshInterval = Refresher::interval;
    static constexpr double idleInterval = Refresher::idleInterval;
    static constexpr double refreshTolerance = Refresher::tolerance;

    Delegate(ScanFn scan, Cards& overlay, Clock& clock, PointerSource& pointer,
             ChangeSource& changes, LoginItem& loginItem, AlertFn alert,
             std::vector<std::string> args = {});
    ~Delegate() override;

    // Sets everything up once the event loop is about to run.
    void applicationDidFinishLaunching();

    void listen();
    void soon();
    void refresh();
    void mouse(geom::Point point);
    void menuNeedsUpdate();
    // Builds the menu from the ports in hand, when it would differ from the
    // one built last.
    void fillMenu();
    void showAll();
    void login();
    // The system's Thunderbolt service that approves docks; none: the menu
    // says what to run instead.
    void approvals(approve::Approval* a) { approval_ = a; }
    // "Allow" / "Always allow" for the dock of port `n` (its unique id
    // `uid`): the service is asked; once it has approved, the port's card
    // shows what the port is now. A refusal or failure is one alert.
    void approve(std::int64_t n, const std::string& uid, approve::Mode mode);
    void icon();
    // Tells the pointer source the edge bands of the active ports.
    void arm();
    // Whether the 1 s refresh is wanted: a connection inside its tracking
    // window, a card on screen or held, a pointer dwelling at an edge.
    bool busy() const;

    // The change key of an active port whose connection is `age` seconds old.
    static std::string key(const PortState& p, double age);

    // State. Written only by the operations above, on the main thread.
    struct Dwell {
        std::int64_t port;
        std::unique_ptr<Timer> timer;
    };
    // The status item as Qt makes it, which holds the icon and its text;
    // shown where no item of our own is (an XEmbed tray under X11).
    std::unique_ptr<QSystemTrayIcon> item;
    // Our own StatusNotifierItem, wherever a tray can be reached over the
    // session bus: it says that the item is a menu, so a plain click opens
    // the menu under Wayland too.
    std::unique_ptr<sni::Item> notifier;
    Cards& overlay;
    std::vector<PortState> ports;
    std::map<std::int64_t, double> connectedAt; // clock seconds
    std::map<std::int64_t, std::string> shown;
    // Change detection: the coalesced refresh after notifications, and the
    // refresh every second while busy() (else once a minute); the three
    // names below are its state.
    Refresher refresher;
    bool& pending = refresher.pending;
    bool& notify = refresher.notify;
    const std::vector<std::uint32_t>& iters = refresher.iters;
    std::optional<Dwell> dwell;
    std::set<std::int64_t> held;
    std::unique_ptr<Timer> poll;
    // Each port's recent connections: whether it keeps dropping.
    History history;

    QMenu* menu() const { return menu_.get(); }
    // What the icon says in words (tooltip and accessible name).
    std::string iconText() const { return iconText_; }

private:
    void fire(std::int64_t t);
    // A scan, with each port's connection history noted.
    std::vector<PortState> look();
    bool has(const std::string& arg) const;

    ScanFn scan_;
    Clock& clock_;
    PointerSource& pointer_;
    LoginItem& loginItem_;
    AlertFn alert_;
    approve::Approval* approval_ = nullptr;
    std::vector<std::string> args_;
    std::unique_ptr<QMenu> menu_;
    std::string menuKey_; // what the menu last built was made from
    std::string iconKey_; // what the icon last shown was made from
    std::string iconText_;
    std::string host_;                  // the tray host's process name, if any
    std::vector<std::string> iconDirs_; // where an installed symbolic icon is looked for
};
