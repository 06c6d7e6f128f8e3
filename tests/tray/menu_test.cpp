// The status menu: its content from port lists, and the Delegate's menu.
#include "app_fixture.h"
#include "tray/menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {
std::string T(const char* de, const char* en) {
    return german() ? de : en;
}

PortState twoDevices() {
    return PortState(
        1, true, "u", "left-back", {}, Cable{"40 Gb/s", 4e10, 60},
        {Device{"Disk", 5e9, {"A", "B"}, 0x01000000}, Device{"Keyboard", 1.2e7, {}, 0x01100000}});
}
} // namespace

TEST(MenuModel, PortEntries) {
    const PortState p = twoDevices();
    const menu::PortEntry e = menu::entry(p);
    EXPECT_EQ(e.title, p.place() + ": 5 Gb/s");
    EXPECT_TRUE(e.submenu);
    EXPECT_EQ(e.lines,
              (std::vector<std::string>{"Disk (A, B): 5 Gb/s", "Keyboard: 12 Mb/s",
                                        T("Kabelchip", "Cable chip") + ": 40 Gb/s, 60 W"}));

    const PortState bareActive(2, true, "v");
    const menu::PortEntry b = menu::entry(bareActive);
    EXPECT_EQ(b.title, bareActive.place() + ": " + T("keine Daten", "no data"));
    EXPECT_EQ(b.lines,
              std::vector<std::string>{T("Kein Kabelchip gefunden", "No cable chip found")});

    const PortState slow(3, true, "w", "right", {}, std::nullopt,
                         {Device{"Stick", 4.8e8, {"S"}, 0}});
    const menu::PortEntry s = menu::entry(slow);
    ASSERT_EQ(s.lines.size(), 3u);
    EXPECT_EQ(s.lines[1], T("Kein Kabelchip gefunden", "No cable chip found"));
    EXPECT_EQ(s.lines[2], *slow.verdict());

    const PortState empty(4, false, "", "right-front");
    const menu::PortEntry f = menu::entry(empty);
    EXPECT_EQ(f.title, empty.place() + ": " + T("frei", "empty"));
    EXPECT_FALSE(f.submenu);
    EXPECT_TRUE(f.lines.empty());
}

// Device and volume names reach the menu as the dump shows them: a
// right-to-left override, a line separator or an escape becomes U+FFFD.
TEST(MenuModel, NamesShowNoInvisibleCharacters) {
    const PortState p(1, true, "u", "left", {}, std::nullopt,
                      {Device{"Invoice\u202Egpj.exe", 5e9, {"A\u2028B\x1b"}, 0}});
    EXPECT_EQ(menu::entry(p).lines.front(), "Invoice\uFFFDgpj.exe (A\uFFFDB\uFFFD): 5 Gb/s");
}

// Charger, charging, display and dock lines, as far as each is known.
TEST(MenuModel, PowerDisplayAndDockLines) {
    PortState charger(1, true, "u", "", {}, Cable{"10 Gb/s (USB4: 20)", 1e10, 60});
    charger.power = Power{Supply{20, 5, 100}, Supply{20, 3.25, 65}};
    EXPECT_EQ(
        menu::entry(charger).lines,
        (std::vector<std::string>{
            T("Netzteil: bis 100 W (20 V · 5 A)", "Charger: up to 100 W (20 V · 5 A)"),
            T("Laden: 20 V · 3.25 A = 65 W", "Charging: 20 V · 3.25 A = 65 W"),
            T("Kabelchip", "Cable chip") + ": 10 Gb/s (USB4: 20), 60 W", *charger.verdict()}));

    // Debian 12's UCSI: no offers known, 5 V at the Type-C current.
    PortState typec(2, true, "v");
    typec.power = Power{std::nullopt, Supply{5, 1.5, 7.5}};
    EXPECT_EQ(
        menu::entry(typec).lines,
        (std::vector<std::string>{T("Laden: 5 V · 1.5 A = 8 W", "Charging: 5 V · 1.5 A = 8 W"),
                                  T("Kein Kabelchip gefunden", "No cable chip found")}));

    // A dock with a disk and a monitor: the display and the dock are lines.
    PortState dock(3, true, "w", "", {"CIO"}, std::nullopt, {Device{"SSD", 1e10, {"P"}, 0}});
    dock.display = Monitor{"LG HDR 4K"};
    dock.dock = Dock{"CalDigit", "TS4", 2, 2e10};
    EXPECT_EQ(menu::entry(dock).lines,
              (std::vector<std::string>{"SSD (P): 10 Gb/s",
                                        T("Bildschirm: LG HDR 4K", "Display: LG HDR 4K"),
                                        "Dock: CalDigit TS4 · 40 Gb/s",
                                        T("Kein Kabelchip gefunden", "No cable chip found")}));

    // Unnamed display, a router without names or rate, a zero-watt contract.
    PortState bare(4, true, "x", "", {"CIO", "DisplayPort"});
    bare.display = Monitor{};
    bare.dock = Dock{};
    bare.power = Power{std::nullopt, Supply{0, 0, 0}};
    EXPECT_EQ(menu::entry(bare).lines,
              (std::vector<std::string>{T("Bildschirm verbunden", "Display connected"),
                                        "Dock: Thunderbolt / USB4",
                                        T("Kein Kabelchip gefunden", "No cable chip found")}));
}

// What a port can do heads its submenu; an empty port that knows it gets a
// submenu for that line alone, one that knows nothing stays a plain line.
TEST(MenuModel, AbilitiesAndTheNewVerdicts) {
    PortState empty(1, false, "", "left-back");
    empty.abilities = Abilities{true, true, true, 100, 15};
    const menu::PortEntry e = menu::entry(empty);
    EXPECT_EQ(e.title, empty.place() + ": " + T("frei", "empty"));
    EXPECT_TRUE(e.submenu);
    EXPECT_EQ(e.lines, std::vector<std::string>{
                           T("DisplayPort · Thunderbolt · USB4 · nimmt bis 100 W · gibt 15 W",
                             "DisplayPort · Thunderbolt · USB4 · takes up to 100 W · gives 15 W")});

    // Known "no"s list nothing.
    PortState none(2, false);
    none.abilities = Abilities{false, false, {}, {}, {}};
    EXPECT_FALSE(menu::entry(none).submenu);
    EXPECT_TRUE(menu::entry(none).lines.empty());

    // A monitor the desktop switched off, on a port that takes 100 W.
    PortState monitor(3, true, "u", "", {"DisplayPort"});
    monitor.abilities = Abilities{true, {}, {}, 100, {}};
    monitor.dpOffered = true;
    monitor.hpd = true;
    monitor.display = Monitor{"DELL U2723QE", true};
    EXPECT_EQ(menu::entry(monitor).lines,
              (std::vector<std::string>{
                  T("DisplayPort · nimmt bis 100 W", "DisplayPort · takes up to 100 W"),
                  T("Bildschirm: DELL U2723QE", "Display: DELL U2723QE"),
                  T("Kein Kabelchip gefunden", "No cable chip found"),
                  T("Monitor ist in den Anzeigeeinstellungen aus",
                    "Monitor is off in display settings")}));

    // A phone charger while the battery runs down.
    PortState weak(4, true, "v");
    weak.abilities.chargeInW = 100;
    weak.power = Power{Supply{5, 3, 15}, Supply{5, 3, 15}};
    weak.battery = Battery{"Discharging", 45, {}};
    EXPECT_EQ(menu::entry(weak).lines.back(),
              T("Netzteil zu schwach: 15 W von 100 W", "Charger too weak: 15 W of 100 W"));
}

TEST(MenuModel, Commands) {
    const menu::Model m = menu::build({}, true);
    EXPECT_TRUE(m.ports.empty());
    EXPECT_EQ(m.showNow, T("Anzeigen", "Show now"));
    EXPECT_EQ(m.launchAtLogin, T("Beim Anmelden starten", "Launch at login"));
    EXPECT_TRUE(m.loginChecked);
    EXPECT_EQ(m.quit, T("Beenden", "Quit"));
}

using Menu = App;

// Plasma and GNOME's extension read the menu over DBusMenu, submenus too, and
// may do so before (or without) saying it is about to show: it is filled from
// launch on and follows every scan, untouched while nothing in it changes.
TEST_F(Menu, IsFilledWithItsSubmenusBeforeItIsShown) {
    launch({twoDevices(), PortState(2)});
    auto acts = d->menu()->actions();
    ASSERT_EQ(acts.size(), 6);
    ASSERT_TRUE(acts[0]->menu());
    EXPECT_EQ(acts[0]->menu()->actions().size(), 3);

    // Unchanged after a scan: the very same items.
    const QAction* first = acts[0];
    at(1);
    ASSERT_EQ(d->menu()->actions().size(), 6);
    EXPECT_EQ(d->menu()->actions()[0], first);

    // A port that changes shows in the menu with the scan its event brings,
    // unopened.
    scan.ports = {twoDevices(), disk(2, "b")};
    ASSERT_FALSE(changes.callbacks.empty());
    changes.callbacks.front()();
    at(2);
    acts = d->menu()->actions();
    ASSERT_EQ(acts.size(), 6);
    EXPECT_TRUE(acts[1]->menu()) << "the second port has no submenu";
}

// A click on the icon opens nothing by hand (the host shows the menu).
TEST_F(Menu, AClickOnTheIconOpensNothingByHand) {
    launch({twoDevices()});
    emit d->item->activated(QSystemTrayIcon::Trigger);
    emit d->item->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(d->menu()->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(Menu, OpeningRescansAndBuildsItemsSubmenusAndCommands) {
    launch({PortState(1)});
    scan.ports = {twoDevices(), PortState(2)};
    loginItem.on = true;
    const int scans = scan.calls;
    emit d->menu()->aboutToShow();
    EXPECT_EQ(scan.calls, scans + 1);
    EXPECT_EQ(d->ports.size(), 2u);

    const auto acts = d->menu()->actions();
    ASSERT_EQ(acts.size(), 6);
    EXPECT_EQ(acts[0]->text().toStdString(), twoDevices().place() + ": 5 Gb/s");
    ASSERT_TRUE(acts[0]->menu());
    EXPECT_TRUE(acts[0]->isEnabled()); // so that its submenu opens
    EXPECT_EQ(acts[0]->menu()->actions().size(), 3);
    EXPECT_FALSE(acts[0]->menu()->actions()[0]->isEnabled());
    EXPECT_FALSE(acts[1]->menu());
    EXPECT_FALSE(acts[1]->isEnabled());
    EXPECT_TRUE(acts[2]->isSeparator());
    EXPECT_EQ(acts[3]->text().toStdString(), T("Anzeigen", "Show now"));
    EXPECT_TRUE(acts[4]->isCheckable());
    EXPECT_TRUE(acts[4]->isChecked());
    EXPECT_EQ(acts[5]->text().toStdString(), T("Beenden", "Quit"));

    // Rebuilt from scratch at every opening; with no ports, one disabled line
    // in their place.
    scan.ports = {};
    loginItem.on = false;
    emit d->menu()->aboutToShow();
    ASSERT_EQ(d->menu()->actions().size(), 5);
    EXPECT_FALSE(d->menu()->actions()[0]->isEnabled());
    EXPECT_TRUE(d->menu()->actions()[1]->isSeparator());
    EXPECT_FALSE(d->menu()->actions()[3]->isChecked());

    // Ports from the USB side: one disabled line says so, above them.
    PortState usb(1);
    usb.fromUsb = true;
    usb.usbC = false;
    PortState other(2);
    other.fromUsb = true;
    scan.ports = {usb, other};
    emit d->menu()->aboutToShow();
    const auto usbActs = d->menu()->actions();
    ASSERT_EQ(usbActs.size(), 7);
    EXPECT_EQ(usbActs[0]->text().toStdString(), T("Anschlüsse laut USB (ohne Type-C-Daten)",
                                                  "Ports as USB reports them (no Type-C data)"));
    EXPECT_FALSE(usbActs[0]->isEnabled());
    EXPECT_EQ(usbActs[1]->text().toStdString(), usb.place() + ": " + T("frei", "empty"));
}

// An empty port that knows what it can do opens a submenu with that line.
TEST_F(Menu, EmptyPortWithAbilitiesHasASubmenu) {
    PortState empty(1, false, "", "left-back");
    empty.abilities = Abilities{true, {}, true, 100, {}};
    launch({empty});
    scan.ports = {empty, PortState(2)};
    emit d->menu()->aboutToShow();
    const auto acts = d->menu()->actions();
    ASSERT_GE(acts.size(), 2);
    ASSERT_TRUE(acts[0]->menu());
    ASSERT_EQ(acts[0]->menu()->actions().size(), 1);
    EXPECT_EQ(acts[0]->menu()->actions()[0]->text().toStdString(),
              T("DisplayPort · USB4 · nimmt bis 100 W", "DisplayPort · USB4 · takes up to 100 W"));
    EXPECT_FALSE(acts[1]->menu());
}

TEST_F(Menu, ShowNowShowsEveryActivePortFromAFreshScan) {
    launch({PortState(1), PortState(2)});
    scan.ports = {disk(1, "a"), PortState(2)};
    emit d->menu()->aboutToShow();
    scan.ports = {disk(1, "a"), disk(2, "b")};
    d->menu()->actions()[3]->trigger();
    EXPECT_EQ(shows(), (Calls{"show 1 settled 8 passive", "show 2 settled 8 passive"}));
    EXPECT_EQ(d->ports.size(), 2u);
    EXPECT_FALSE(d->ports[1].active); // showAll does not replace ports
}

TEST_F(Menu, LaunchAtLoginTogglesAndAlertsOnFailure) {
    launch(); // no ports: the disabled line comes first
    emit d->menu()->aboutToShow();
    d->menu()->actions().at(3)->trigger();
    EXPECT_TRUE(loginItem.on);
    emit d->menu()->aboutToShow();
    EXPECT_TRUE(d->menu()->actions().at(3)->isChecked());
    d->menu()->actions().at(3)->trigger();
    EXPECT_FALSE(loginItem.on);
    EXPECT_TRUE(alerts.empty());

    loginItem.failure = "Could not write /x: Permission denied";
    emit d->menu()->aboutToShow();
    d->menu()->actions().at(3)->trigger();
    EXPECT_EQ(alerts, std::vector<std::string>{"Could not write /x: Permission denied"});
    EXPECT_FALSE(loginItem.on);
}
