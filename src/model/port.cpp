#include "model/port.h"

#include "model/lang.h"
#include "model/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Nearest integer, halves away from zero, as decimal text. A quotient beyond
// the 64-bit range is still printed as its plain decimal digits.
std::string roundedDecimal(double q) {
    constexpr double limit = 9.2e18;
    if (q > -limit && q < limit) return std::to_string(std::llround(q));
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::round(q), std::chars_format::fixed, 0);
    return std::string(buf, r.ptr);
}

// A word the firmware uses for a port's place, in the user's language; any
// other word as it stands.
std::string placeWord(const std::string& piece) {
    if (piece == "left") return i18n::trc("place of a port", "left");
    if (piece == "right") return i18n::trc("place of a port", "right");
    if (piece == "back") return i18n::trc("place of a port", "back");
    if (piece == "front") return i18n::trc("place of a port", "front");
    if (piece == "middle") return i18n::trc("place of a port", "middle");
    return piece;
}

} // namespace

bool operator==(const Device& a, const Device& b) {
    return a.bps == b.bps && a.loc == b.loc && a.volumes == b.volumes &&
           (a.name == b.name || text::nfc(a.name) == text::nfc(b.name));
}

PortState::PortState(std::int64_t number, bool active, std::string uuid, std::string location,
                     std::vector<std::string> transports, std::optional<Cable> cable,
                     std::vector<Device> devices)
    : number(number), active(active), uuid(std::move(uuid)), location(std::move(location)),
      transports(std::move(transports)), cable(std::move(cable)), devices(std::move(devices)) {}

std::string PortState::place() const {
    if (location.empty()) return i18n::fill(i18n::tr("Port %1"), {std::to_string(number)});

    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= location.size()) {
        std::size_t end = location.find('-', start);
        if (end == std::string::npos) end = location.size();
        if (end > start) {
            std::string piece = location.substr(start, end - start);
            piece = placeWord(piece);
            pieces.push_back(std::move(piece));
        }
        start = end + 1;
    }
    const std::string joined = join(pieces, " ");
    if (joined.empty()) return joined;

    // Upper-case the first character with the full Unicode mapping ("ß" -> "SS").
    return text::upperFirst(joined);
}

bool PortState::isThunderbolt() const {
    for (const auto& t : transports)
        if (t == "CIO") return true;
    return false;
}

std::optional<Device> PortState::main() const {
    // Storage beats everything else; among storage the slowest device, among
    // the rest the fastest. The first of equal rates wins, and a NaN rate
    // neither replaces a choice nor is replaced (every comparison with it is false).
    const Device* pick = nullptr;
    for (const auto& d : devices) {
        if (d.volumes.empty()) continue;
        if (!pick || d.bps < pick->bps) pick = &d;
    }
    if (!pick) {
        for (const auto& d : devices)
            if (!pick || d.bps > pick->bps) pick = &d;
    }
    if (!pick) return std::nullopt;
    return *pick;
}

bool anySlowStorage(const std::vector<PortState>& ports) {
    for (const PortState& p : ports)
        if (p.active && p.slowStorage()) return true;
    return false;
}

bool PortState::slowStorage() const {
    const auto m = main();
    return m && !m->volumes.empty() && m->bps < 1e9;
}

std::optional<std::string> PortState::speedText() const {
    if (const auto m = main()) return fmt(m->bps);
    if (isThunderbolt()) return std::string("Thunderbolt");
    return std::nullopt;
}

std::string PortState::detail() const {
    if (const auto m = main()) {
        if (!m->volumes.empty())
            return i18n::fill(i18n::tr("%1 · 100 GB in about %2"),
                              {join(m->volumes, ", "), copyTime(m->bps)});
        return m->name;
    }
    if (isThunderbolt()) return i18n::tr("Thunderbolt / USB4 connected");
    if (display) {
        if (display->name.empty()) return i18n::tr("Display connected");
        return i18n::fill(i18n::tr("Display: %1"), {display->name});
    }
    if (const auto w = chargingWatts()) {
        if (cable)
            return i18n::fill(i18n::tr("Charging at %1 W · cable up to %2"),
                              {std::to_string(*w), cable->speed});
        return i18n::fill(i18n::tr("Charging at %1 W"), {std::to_string(*w)});
    }
    if (cable) return i18n::fill(i18n::tr("Cable or power only · cable up to %1"), {cable->speed});
    return i18n::tr("No data device detected");
}

std::optional<std::int64_t> PortState::chargingWatts() const {
    if (!power || !power->now || main() || isThunderbolt()) return std::nullopt;
    return wholeWatts(power->now->watts);
}

std::optional<std::string> PortState::holdVerdict() const {
    if (dock && !dock->authorized) return i18n::tr("Waiting for approval");
    for (const Device& d : devices)
        if (!d.authorized) return i18n::tr("Blocked by the USB device policy");
    if (dropping) return i18n::tr("Connection keeps dropping. Check the cable");
    return std::nullopt;
}

std::optional<std::string> PortState::uasVerdict() const {
    for (const Device& d : devices)
        if (d.noUas && d.bps >= 5e9) return i18n::tr("Slow mode: runs without UAS");
    return std::nullopt;
}

// Where verdicts meet: every kind of verdict, in the order in which they
// apply. A port shows one verdict, the first kind's that holds; kinds below
// it wait until it no longer does. The README's table of what Plugscope can
// tell lists the same order:
//  1. hold: a dock waiting for approval, then a USB device blocked by device
//     policy, then a connection that keeps dropping. Until a dock is approved
//     or a device let in nothing on the port works, and a link that keeps
//     coming and going explains a slow copy better than the cable.
//  2. storage: storage on a link below 1 Gb/s, and where it is held back.
//  3. no UAS: storage at 5 Gb/s or more bound to the Bulk-Only driver
//     instead of UAS (fast storage only, so it never meets the storage rule
//     for the same device).
//  4. display: a partner that offers DisplayPort, and why its monitor stays
//     dark.
//  5. charging: a charger on the port, and why the notebook does not charge
//     as it could.
//  6. claim: a device at USB 2 speed that claims more.
//
// To add a verdict: write its rule as a member returning the text or
// nothing (from facts the scan put on PortState, each absent where the kernel
// does not say, so that a machine without them keeps its report), put its
// row here where it should win, translate its text in po/de.po, and give it
// a fixture machine in tests/data/make-machines.py with golden reports in
// both languages; the README's table and the man page's VERDICTS list the
// same order. Kinds that decide about the same thing (a cable, a charger)
// belong in one rule, which then orders its own cases.
namespace {

struct VerdictKind {
    const char* name; // as the README's table names it
    std::optional<std::string> (PortState::*rule)() const;
};

constexpr VerdictKind verdictOrder[] = {
    // A dock waiting for approval, a device held back by device policy, a
    // connection that keeps dropping.
    {"hold", &PortState::holdVerdict},
    // Storage on a link below 1 Gb/s: where the bottleneck lies.
    {"storage", &PortState::storageVerdict},
    // Fast storage bound to usb-storage although it offers UAS.
    {"no UAS", &PortState::uasVerdict},
    // A partner that offers DisplayPort, and why its monitor stays dark.
    {"display", &PortState::displayVerdict},
    // A charger on the port, and why the notebook does not charge as it could.
    {"charging", &PortState::chargingVerdict},
    // A device at USB 2 speed that claims more in its own capability list.
    {"claim", &PortState::claimVerdict},
};

} // namespace

std::optional<std::string> PortState::verdict() const {
    for (const VerdictKind& kind : verdictOrder)
        if (auto v = (this->*kind.rule)()) return v;
    return std::nullopt;
}

namespace {

// Where a device at a slow link is held back: the cable's own word wins,
// then what the device claims, then the cable's rate.
std::optional<std::string> bottleneck(const PortState& p, const Device& m) {
    if (p.cable && p.cable->bps <= m.bps) return i18n::tr("This cable is USB 2 only");
    if (p.claimsMore(m)) {
        const std::string rate = PortState::fmt(*m.claim);
        if (p.usb2Only)
            return i18n::fill(i18n::tr("Device can do %1. This port is USB 2 only"), {rate});
        if (p.usb2HubAbove(m))
            return i18n::fill(i18n::tr("Device can do %1. A USB 2 hub limits it"), {rate});
        if (p.cable && p.cable->bps > 1e9)
            return i18n::tr("Cable and device can do more. Check the plug");
        return i18n::fill(i18n::tr("Device can do %1. Check the cable"), {rate});
    }
    if (m.claim && *m.claim <= 480e6 && !p.dpOnly) return i18n::tr("This device is USB 2 only");
    if (p.cable && p.cable->bps > 1e9) return i18n::tr("Cable can do more. Check plug or device");
    return i18n::tr("Bottleneck: cable, plug or device");
}

bool has(const std::vector<std::string>& list, std::string_view item) {
    for (const auto& s : list)
        if (s == item) return true;
    return false;
}

} // namespace

std::optional<std::string> PortState::storageVerdict() const {
    if (!slowStorage()) return std::nullopt;
    return bottleneck(*this, *main());
}

std::optional<std::string> PortState::claimVerdict() const {
    const auto m = main();
    if (!m || !claimsMore(*m)) return std::nullopt;
    return bottleneck(*this, *m);
}

// From the plug to the picture: the cable's lanes, the port's modes, the
// monitor's hot-plug detect, the desktop's settings.
std::optional<std::string> PortState::displayVerdict() const {
    if (!dpOffered) return std::nullopt;
    const bool entered = has(transports, "DisplayPort");
    // A cable whose e-marker says USB 2 only has no lanes for DisplayPort.
    if (cable && cable->bps <= 480e6 && !entered)
        return i18n::tr("This cable cannot carry a display");
    if (abilities.displayPort == false) return i18n::tr("This port cannot carry a display");
    if (entered && hpd == false)
        return i18n::tr("Monitor does not answer. Check its input and power");
    if (display && display->off) return i18n::tr("Monitor is off in display settings");
    return std::nullopt;
}

std::optional<std::string> PortState::chargingVerdict() const {
    if (battery && power) {
        const Battery& b = *battery;
        const bool idle = b.status == "Not charging" || b.status == "Discharging";
        if (idle && b.limit && b.capacity && *b.capacity >= *b.limit)
            return i18n::fill(i18n::tr("Charging held at %1 % by the charge limit"),
                              {std::to_string(*b.limit)});
        // The charger's best offer; without offers (no PD objects) what is in force.
        const auto& best = power->offer ? power->offer : power->now;
        const std::int64_t offer = best ? wholeWatts(best->watts).value_or(0) : 0;
        const std::int64_t takes =
            abilities.chargeInW ? wholeWatts(*abilities.chargeInW).value_or(0) : 0;
        if (b.status == "Discharging" && offer > 0 && offer < takes)
            return i18n::fill(i18n::tr("Charger too weak: %1 W of %2 W"),
                              {std::to_string(offer), std::to_string(takes)});
    }
    // A charger that offers more than the cable is rated for.
    if (cable && chargingWatts() && power->offer && power->offer->watts > double(cable->watts))
        return i18n::fill(i18n::tr("Cable limits charging to %1 W"),
                          {std::to_string(cable->watts)});
    return std::nullopt;
}

std::string Abilities::text() const {
    std::vector<std::string> parts;
    if (displayPort == true) parts.emplace_back("DisplayPort");
    if (thunderbolt == true) parts.emplace_back("Thunderbolt");
    if (usb4 == true) parts.emplace_back("USB4");
    if (chargeInW)
        if (const auto w = PortState::wholeWatts(*chargeInW))
            parts.push_back(i18n::fill(i18n::tr("takes up to %1 W"), {std::to_string(*w)}));
    if (powerOutW)
        if (const auto w = PortState::wholeWatts(*powerOutW))
            parts.push_back(i18n::fill(i18n::tr("gives %1 W"), {std::to_string(*w)}));
    return join(parts, " · ");
}

namespace {

// Hub levels below the root port in a location identifier: one nibble each
// from bit 20 down, a zero nibble ends the chain.
int depth(std::uint32_t loc) {
    int d = 0;
    for (int shift = 20; shift >= 0 && ((loc >> shift) & 0xF); shift -= 4)
        ++d;
    return d;
}

// `hub` sits between the root port and `d`: same root port, and its chain of
// hub ports is a proper prefix of the device's.
bool above(const Device& hub, const Device& d) {
    if ((hub.loc >> 24) != (d.loc >> 24)) return false;
    const int h = depth(hub.loc);
    if (h >= depth(d.loc)) return false;
    const std::uint32_t mask = h == 0 ? 0 : (0xFFFFFFu << (24 - 4 * h)) & 0xFFFFFFu;
    return (hub.loc & mask) == (d.loc & mask);
}

} // namespace

// A USB 3 hub enumerates twice: its USB 2 half on the connector's USB 2 side,
// its SuperSpeed half at the same place on the SuperSpeed side.
bool PortState::superSpeedTwin(const Device& hub) const {
    for (const Device& d : devices)
        if (d.hub && d.bps >= 5e9 && (d.loc >> 24) != (hub.loc >> 24) &&
            (d.loc & 0xFFFFFFu) == (hub.loc & 0xFFFFFFu))
            return true;
    return false;
}

bool PortState::usb2HubAbove(const Device& d) const {
    for (const Device& h : devices)
        if (h.hub && h.bps <= 480e6 && above(h, d) && !superSpeedTwin(h)) return true;
    return false;
}

// A device linked at USB 2 speed or slower that claims SuperSpeed, where
// USB 2 is not by design: no DisplayPort on all four lanes, and not the
// USB 2 half of a hub whose SuperSpeed half is up.
bool PortState::claimsMore(const Device& d) const {
    return d.bps <= 480e6 && d.claim && *d.claim > 480e6 && !dpOnly &&
           !(d.hub && superSpeedTwin(d));
}

// A rate that is not a number reads "?"; an infinite one too. A finite rate
// whose rounded quotient leaves the 64-bit range is still printed as plain
// decimal digits, so no "inf" or "nan" ever reaches the user.
std::string PortState::fmt(double bps) {
    if (!std::isfinite(bps)) return "?";
    if (bps >= 1e9) return roundedDecimal(bps / 1e9) + " Gb/s";
    return roundedDecimal(bps / 1e6) + " Mb/s";
}

double PortState::realMBs(double bps) {
    if (bps >= 2e10) return 2000;
    if (bps >= 1e10) return 1000;
    if (bps >= 5e9) return 430;
    if (bps >= 4e8) return 40;
    return bps / 8e6 * 0.7;
}

// A rate that gives no finite, positive time (zero, negative, NaN, or so small
// that the time overflows) reads "?": the user learns that no estimate exists
// rather than "inf h" or a negative time.
std::string PortState::copyTime(double bps) {
    const double seconds = 100000 / realMBs(bps);
    if (!(seconds > 0) || !std::isfinite(seconds)) return "?";
    if (seconds < 90) return std::to_string(static_cast<long long>(seconds)) + " s";
    if (seconds < 5400) return std::to_string(std::llround(seconds / 60)) + " min";
    // to_chars rounds like printf("%.1f") but never uses the locale's decimal comma.
    char buf[400];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, seconds / 3600, std::chars_format::fixed, 1);
    std::string hours(buf, r.ptr);
    // TRANSLATORS: the decimal point of a time in hours ("1.5 h").
    if (const auto point = hours.find('.'); point != std::string::npos)
        hours.replace(point, 1, i18n::trc("decimal separator", "."));
    return hours + " h";
}

std::optional<std::int64_t> PortState::wholeWatts(double watts) {
    if (!std::isfinite(watts) || watts <= 0 || watts > 1e6) return std::nullopt;
    const std::int64_t w = std::llround(watts);
    if (w == 0) return std::nullopt;
    return w;
}

std::string PortState::quantity(double v) {
    if (!std::isfinite(v) || v < 0 || v > 1e6) return "?";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}
