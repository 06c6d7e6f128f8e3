/*
 * Builds waybar's JSON line from one scanned port list: text, tooltip and class are each derived
 * from the same ports. line passes both texts through markup before json::Writer writes them, and
 * leaves the class as it is.
 */
#include "report/waybar.h"

#include "model/lang.h"
#include "model/text.h"
#include "report/json.h"

namespace Waybar {

namespace {

// What a port in use shows in the bar: its link rate, else what hangs off it.
std::string inUse(const PortState& p) {
    // The order of preference is the link rate, then a display, then charging watts, then the word
    // connected.
    if (auto s = p.speedText()) return *s;
    if (p.display) return i18n::tr("Display");
    if (auto w = p.chargingWatts()) return std::to_string(*w) + " W";
    return i18n::tr("connected");
}

} // namespace

std::string state(const std::vector<PortState>& ports) {
    if (anySlowStorage(ports)) return "slow";
    for (const PortState& p : ports)
        if (p.active) return "connected";
    return "empty";
}

std::string text(const std::vector<PortState>& ports) {
    std::string out = "USB-C";
    std::string sep = " ";
    for (const PortState& p : ports)
        if (p.active) {
            out += sep + inUse(p);
            // From the second active port on, entries are joined with a middle dot.
            sep = " · ";
        }
    // sep is still a single space only when no port was active, so the dash marks an empty bar:
    // "USB-C –".
    if (sep == " ") out += " –";
    if (anySlowStorage(ports)) out += " !";
    return out;
}

std::string tooltip(const std::vector<PortState>& ports) {
    if (ports.empty()) return i18n::tr("No USB-C ports found");
    std::string out;
    for (const PortState& p : ports) {
        if (!out.empty()) out += "\n";
        // An active port without a speed shows "no data"; an inactive one shows "empty" and gets
        // no further lines.
        out += p.place() + ": " +
               (p.active ? p.speedText().value_or(i18n::tr("no data")) : i18n::tr("empty"));
        if (!p.active) continue;
        // Names show as in the dump: no control, bidirectional or invisible
        // character reaches the bar.
        out += "\n  " + text::controlsReplaced(p.detail());
        if (auto v = p.verdict()) out += "\n  " + text::controlsReplaced(*v);
    }
    return out;
}

// Only &, < and > are replaced, and quotes pass unchanged; e.g. "A&B" becomes "A&amp;B".
std::string markup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string line(const std::vector<PortState>& ports) {
    json::Writer w;
    w.object();
    w.key("text").value(markup(text(ports)));
    w.key("tooltip").value(markup(tooltip(ports)));
    // The class is one of three fixed words and needs no escaping.
    w.key("class").value(state(ports));
    w.end();
    return w.text();
}

} // namespace Waybar
