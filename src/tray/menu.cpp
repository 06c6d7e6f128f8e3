/*
 * Turns the port list into the menu's model. build makes one PortEntry per port through entry,
 * then adds the fixed labels and the optional no-ports and from-USB lines. entry titles each port
 * with its place and its speed or state, then fills the submenu lines in this order: abilities,
 * devices with their volumes and rates, display, dock, charger offer, present charge, cable chip
 * and verdict. Every line then passes through text::controlsReplaced before an approval block is
 * attached for a dock that is not yet authorized. instead gives the command shown in place of the
 * two buttons when the service cannot be asked.
 */
#include "tray/menu.h"

#include "approve/approval.h"
#include "model/lang.h"
#include "model/text.h"

namespace menu {

std::string instead(const std::string& uid) {
    return i18n::fill(i18n::tr("To allow it, run: %1"),
                      {approve::command(uid, approve::Mode::Once)});
}

PortEntry entry(const PortState& p, bool approval) {
    PortEntry e;
    e.number = p.number;
    std::string state;
    // An active port whose speed is unknown shows "no data" after the colon. A port with nothing
    // plugged in shows "empty".
    if (p.active)
        state = p.speedText().value_or(i18n::tr("no data"));
    else
        state = i18n::tr("empty");
    e.title = p.place() + ": " + state;
    // What the port can do, first in its submenu: an empty port gets a
    // submenu for it alone.
    const std::string can = p.abilities.text();
    if (!can.empty()) {
        e.submenu = true;
        e.lines.push_back(can);
    }
    // An inactive port stops here. Its only line is the abilities line, and submenu stays false
    // when that line is empty too.
    if (!p.active) return e;

    e.submenu = true;
    for (const Device& d : p.devices) {
        std::string line = d.name;
        if (!d.volumes.empty()) {
            line += " (";
            // Volumes are joined with commas. For example, a device "Disk" with volumes "A" and
            // "B" gives "Disk (A, B): " followed by its formatted rate.
            for (std::size_t i = 0; i < d.volumes.size(); ++i)
                line += (i ? ", " : "") + d.volumes[i];
            line += ")";
        }
        e.lines.push_back(line + ": " + PortState::fmt(d.bps));
    }
    if (p.display)
        e.lines.push_back(p.display->name.empty()
                              ? i18n::tr("Display connected")
                              : i18n::fill(i18n::tr("Display: %1"), {p.display->name}));
    if (p.dock) {
        std::string name = p.dock->vendor;
        // Vendor and name get a space between them only when both are present. When both are
        // empty, a generic label is used. The rate is added only when bps is positive.
        if (!p.dock->name.empty()) name += (name.empty() ? "" : " ") + p.dock->name;
        if (name.empty()) name = "Thunderbolt / USB4";
        if (p.dock->bps() > 0) name += " · " + PortState::fmt(p.dock->bps());
        e.lines.push_back("Dock: " + name);
    }
    if (p.power && p.power->offer) {
        // A charger line appears only when wholeWatts yields a value. Otherwise the offer is left
        // out, and the same holds for the present charge below.
        if (const auto w = PortState::wholeWatts(p.power->offer->watts))
            e.lines.push_back(
                i18n::fill(i18n::tr("Charger: up to %1 W (%2 V · %3 A)"),
                           {std::to_string(*w), PortState::quantity(p.power->offer->volts),
                            PortState::quantity(p.power->offer->amps)}));
    }
    if (p.power && p.power->now) {
        if (const auto w = PortState::wholeWatts(p.power->now->watts))
            e.lines.push_back(
                i18n::fill(i18n::tr("Charging: %1 V · %2 A = %3 W"),
                           {PortState::quantity(p.power->now->volts),
                            PortState::quantity(p.power->now->amps), std::to_string(*w)}));
    }
    // Every active port gets a cable line: either the chip's speed and watts, or the note that no
    // chip was found.
    if (p.cable)
        e.lines.push_back(i18n::fill(i18n::tr("Cable chip: %1, %2 W"),
                                     {p.cable->speed, std::to_string(p.cable->watts)}));
    else
        e.lines.push_back(i18n::tr("No cable chip found"));
    if (auto v = p.verdict()) e.lines.push_back(*v);
    // Device and volume names show as in the dump: no control, bidirectional
    // or invisible character reaches the menu.
    for (auto& line : e.lines)
        line = text::controlsReplaced(line);
    if (p.dock && !p.dock->authorized) {
        Approve a{p.dock->uid, i18n::tr("Allow"), i18n::tr("Always allow"), std::nullopt};
        // The disabled command line replaces both buttons when the service cannot be asked, or
        // when the dock has no uid to pass to it.
        if (!approval || p.dock->uid.empty())
            a.instead = text::controlsReplaced(instead(p.dock->uid));
        e.approve = std::move(a);
    }
    return e;
}

Model build(const std::vector<PortState>& ports, bool loginEnabled, bool approval) {
    Model m;
    for (const PortState& p : ports)
        m.ports.push_back(entry(p, approval));
    // fromUsb is set when any port comes from the USB side. Further such ports only write the same
    // text again.
    for (const PortState& p : ports)
        if (p.fromUsb) m.fromUsb = i18n::tr("Ports as USB reports them (no Type-C data)");
    if (ports.empty()) m.noPorts = i18n::tr("No USB-C ports found");
    m.showNow = i18n::tr("Show now");
    m.launchAtLogin = i18n::tr("Launch at login");
    m.loginChecked = loginEnabled;
    m.quit = i18n::tr("Quit");
    return m;
}

} // namespace menu
