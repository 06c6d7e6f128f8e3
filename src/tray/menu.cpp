#include "tray/menu.h"

#include "model/lang.h"

namespace menu {

PortEntry entry(const PortState& p) {
    PortEntry e;
    std::string state;
    if (p.active)
        state = p.speedText().value_or(L("keine Daten", "no data"));
    else
        state = L("frei", "empty");
    e.title = p.place() + ": " + state;
    if (!p.active) return e;

    e.submenu = true;
    for (const Device& d : p.devices) {
        std::string line = d.name;
        if (!d.volumes.empty()) {
            line += " (";
            for (std::size_t i = 0; i < d.volumes.size(); ++i)
                line += (i ? ", " : "") + d.volumes[i];
            line += ")";
        }
        e.lines.push_back(line + ": " + PortState::fmt(d.bps));
    }
    if (p.display)
        e.lines.push_back(p.display->name.empty()
                              ? L("Bildschirm verbunden", "Display connected")
                              : L("Bildschirm: ", "Display: ") + p.display->name);
    if (p.dock) {
        std::string name = p.dock->vendor;
        if (!p.dock->name.empty()) name += (name.empty() ? "" : " ") + p.dock->name;
        if (name.empty()) name = "Thunderbolt / USB4";
        if (p.dock->bps() > 0) name += " · " + PortState::fmt(p.dock->bps());
        e.lines.push_back("Dock: " + name);
    }
    if (p.power && p.power->offer) {
        if (const auto w = PortState::wholeWatts(p.power->offer->watts))
            e.lines.push_back(L("Netzteil: bis ", "Charger: up to ") + std::to_string(*w) + " W (" +
                              PortState::quantity(p.power->offer->volts) + " V · " +
                              PortState::quantity(p.power->offer->amps) + " A)");
    }
    if (p.power && p.power->now) {
        if (const auto w = PortState::wholeWatts(p.power->now->watts))
            e.lines.push_back(
                L("Laden: ", "Charging: ") + PortState::quantity(p.power->now->volts) + " V · " +
                PortState::quantity(p.power->now->amps) + " A = " + std::to_string(*w) + " W");
    }
    if (p.cable)
        e.lines.push_back(L("Kabelchip", "Cable chip") + ": " + p.cable->speed + ", " +
                          std::to_string(p.cable->watts) + " W");
    else
        e.lines.push_back(L("Kein Kabelchip gefunden", "No cable chip found"));
    if (auto v = p.verdict()) e.lines.push_back(*v);
    return e;
}

Model build(const std::vector<PortState>& ports, bool loginEnabled) {
    Model m;
    for (const PortState& p : ports)
        m.ports.push_back(entry(p));
    for (const PortState& p : ports)
        if (p.fromUsb)
            m.fromUsb = L("Anschlüsse laut USB (ohne Type-C-Daten)",
                          "Ports as USB reports them (no Type-C data)");
    if (ports.empty()) m.noPorts = L("Keine USB-C-Anschlüsse gefunden", "No USB-C ports found");
    m.showNow = L("Anzeigen", "Show now");
    m.launchAtLogin = L("Beim Anmelden starten", "Launch at login");
    m.loginChecked = loginEnabled;
    m.quit = L("Beenden", "Quit");
    return m;
}

} // namespace menu
