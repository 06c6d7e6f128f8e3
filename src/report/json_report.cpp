/*
 * Builds the --json document with one json::Writer. document() opens the top object and the ports
 * array, port() writes each port as an object, and small helpers each write one key and its value,
 * using null for whatever is unknown. Because every helper writes its own key, the order of calls
 * in port() is the order of keys in the output. The screen for the edge markers is picked once and
 * used for every port.
 */
#include "report/json_report.h"

#include "report/json.h"

#include <cmath>
#include <cstdio>

namespace JsonReport {

namespace {

// One writer per part of a port: a new fact about a port is one more
// function here and one more line in port().

void location(json::Writer& j, const std::string& words) {
    // The words are split at '-' and empty pieces are dropped: "left-rear--top" gives
    // ["left","rear","top"], and "-" gives an empty array.
    j.key("location").array();
    for (std::size_t start = 0; start < words.size();) {
        std::size_t dash = words.find('-', start);
        if (dash == std::string::npos) dash = words.size();
        if (dash > start) j.value(words.substr(start, dash - start));
        start = dash + 1;
    }
    j.end();
}

void marker(json::Writer& j, const PortState& p, const std::optional<geom::Screen>& screen) {
    j.key("marker");
    if (!screen) {
        j.null();
        return;
    }
    const geom::Rect e = geom::edge(p, screen->frame);
    const double x = e.x + e.w / 2, y = e.y + e.h / 2;
    // Converting a non-finite double to an integer is undefined, so such a centre is written as
    // null.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        j.null();
        return;
    }
    // Truncated toward zero, as in the dump report.
    j.object()
        .key("x")
        .value(std::int64_t(std::trunc(x)))
        .key("y")
        .value(std::int64_t(std::trunc(y)))
        .end();
}

// A text that is empty when unknown: null then.
void text(json::Writer& j, const char* key, const std::string& v) {
    j.key(key);
    // An empty text counts as unknown and becomes null, never "".
    if (v.empty())
        j.null();
    else
        j.value(v);
}

void cable(json::Writer& j, const std::optional<Cable>& c) {
    j.key("cable");
    if (!c) {
        j.null();
        return;
    }
    j.object().key("speed").value(c->speed).key("bps").value(c->bps).key("watts").value(c->watts);
    text(j, "pd", c->pd);
    j.end();
}

void id(json::Writer& j, const char* key, std::optional<std::uint16_t> v) {
    j.key(key);
    if (!v) {
        j.null();
        return;
    }
    char buf[8];
    // A 16-bit id always fits in four hex digits, zero-padded: 0xa5 becomes "00a5".
    std::snprintf(buf, sizeof buf, "%04x", unsigned(*v));
    j.value(buf);
}

void device(json::Writer& j, const Device& d) {
    j.object().key("name").value(d.name).key("bps").value(d.bps);
    j.key("volumes").array();
    // Volumes and mounts are matched by index; a volume whose mount entry is missing or empty gets
    // a null mount.
    for (std::size_t i = 0; i < d.volumes.size(); ++i) {
        j.object().key("name").value(d.volumes[i]).key("mount");
        if (i < d.mounts.size() && !d.mounts[i].empty())
            j.value(d.mounts[i]);
        else
            j.null();
        j.end();
    }
    j.end();
    id(j, "vendor", d.vendor);
    id(j, "product", d.product);
    text(j, "usb", d.usb);
    j.key("claim_bps");
    if (d.claim)
        j.value(*d.claim);
    else
        j.null();
    j.key("authorized").value(d.authorized);
    j.end();
}

void supply(json::Writer& j, const char* key, const std::optional<Supply>& s) {
    j.key(key);
    if (!s) {
        j.null();
        return;
    }
    // To the millivolt, milliampere and milliwatt the kernel counts in, so that
    // 401 steps of 50 mV at 3 A read 60.15 W, not 60.150000000000006.
    const auto milli = [](double v) { return std::round(v * 1000) / 1000; };
    // Volts, amps and watts are each rounded to three decimals on their own, so the watts are not
    // recomputed from the rounded volts and amps.
    j.object().key("volts").value(milli(s->volts)).key("amps").value(milli(s->amps));
    j.key("watts").value(milli(s->watts)).end();
}

void power(json::Writer& j, const std::optional<Power>& p) {
    j.key("power");
    if (!p) {
        j.null();
        return;
    }
    j.object();
    supply(j, "offer", p->offer);
    supply(j, "now", p->now);
    j.end();
}

void display(json::Writer& j, const std::optional<Monitor>& m) {
    j.key("display");
    if (!m) {
        j.null();
        return;
    }
    j.object();
    text(j, "name", m->name);
    j.end();
}

// A lane count or a rate in bit/s as a whole number; null when unknown
// (0, or anything not positive and finite).
void known(json::Writer& j, const char* key, double v) {
    j.key(key);
    // The 9e18 bound keeps llround within range; llround rounds halves away from zero, so 2.5
    // gives 3.
    if (std::isfinite(v) && v > 0 && v < 9e18)
        j.value(std::int64_t(std::llround(v)));
    else
        j.null();
}

void dock(json::Writer& j, const std::optional<Dock>& d) {
    j.key("dock");
    if (!d) {
        j.null();
        return;
    }
    j.object();
    text(j, "vendor", d->vendor);
    text(j, "name", d->name);
    known(j, "lanes", d->lanes);
    known(j, "lane_bps", d->laneBps);
    known(j, "bps", d->bps());
    j.key("authorized").value(d->authorized);
    j.end();
}

// What the port can do itself; null where the kernel does not say.
void abilities(json::Writer& j, const Abilities& a) {
    // An empty optional becomes null, so false means the kernel says no, while null means it says
    // nothing.
    const auto flag = [&](const char* key, std::optional<bool> v) {
        j.key(key);
        if (v)
            j.value(*v);
        else
            j.null();
    };
    const auto watts = [&](const char* key, std::optional<double> v) {
        j.key(key);
        // Watts are rounded to thousandths, as in supply().
        if (v && std::isfinite(*v))
            j.value(std::round(*v * 1000) / 1000);
        else
            j.null();
    };
    j.key("abilities").object();
    flag("displayport", a.displayPort);
    flag("thunderbolt", a.thunderbolt);
    flag("usb4", a.usb4);
    watts("charge_in_w", a.chargeInW);
    watts("power_out_w", a.powerOutW);
    j.end();
}

void port(json::Writer& j, const PortState& p, const std::optional<geom::Screen>& screen) {
    j.object();
    j.key("number").value(std::int64_t(p.number));
    j.key("place").value(p.place());
    location(j, p.location);
    j.key("active").value(p.active);
    j.key("connection");
    // A port with no connection id gets null rather than an empty string.
    if (p.uuid.empty())
        j.null();
    else
        j.value(p.uuid);
    j.key("transports").value(p.transports);
    // Each of these two keys takes only one of two fixed words.
    j.key("source").value(p.fromUsb ? "usb" : "typec");
    j.key("connector").value(p.usbC ? "usb-c" : "unknown");
    marker(j, p, screen);
    // speedText() and verdict() are optionals here; the Writer's optional overload writes null
    // when one is empty.
    j.key("speed").value(p.speedText());
    j.key("detail").value(p.detail());
    j.key("verdict").value(p.verdict());
    // An inactive port always reports false here, whatever slowStorage() says.
    j.key("slow_storage").value(p.active && p.slowStorage());
    cable(j, p.cable);
    j.key("devices").array();
    for (const Device& d : p.devices)
        device(j, d);
    j.end();
    power(j, p.power);
    display(j, p.display);
    dock(j, p.dock);
    abilities(j, p.abilities);
    j.end();
}

} // namespace

std::string document(const std::vector<PortState>& ports, const geom::Screens& screens) {
    // When no screen is picked, every port's marker is null.
    const auto screen = geom::pick(screens);
    json::Writer j;
    // The format number is the first key of the top object.
    j.object().key("format").value(std::int64_t(format));
    j.key("slow_storage").value(anySlowStorage(ports));
    j.key("ports").array();
    for (const PortState& p : ports)
        port(j, p, screen);
    // The first end() closes the ports array and the second closes the top object, which completes
    // the text.
    j.end().end();
    return j.text();
}

} // namespace JsonReport
