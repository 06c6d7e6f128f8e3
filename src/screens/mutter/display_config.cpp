/*
 * Reads mutter's display state over the session bus and uses it to mark which of another source's
 * screens is the built-in panel. read() fetches GetCurrentState, checks the reply's whole
 * signature, parses it with monitors() and logical(), and keeps the result in state_, which a
 * failed call resets. screens() asks the inner source on each call and, while a state is held,
 * passes the screens through apply(). apply() turns the built-in monitor's rectangle into global
 * coordinates with builtIn() and finds the screen at that place with where().
 */
#include "screens/mutter/display_config.h"

#include "screens/mutter/names.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace mutter {

namespace {

// A monitor's size in layout coordinates.
std::pair<double, double> size(const Monitor& m, const Logical& l, bool physical) {
    // In a logical layout the size is the mode's pixels divided by the scale, e.g. a 2880 x 1800
    // mode at scale 2 gives 1440 x 900; a scale of 0 or less leaves the pixels as they are.
    double w = m.width, h = m.height;
    if (!physical && l.scale > 0) {
        w /= l.scale;
        h /= l.scale;
    }
    // The odd values include the flipped quarter turns 5 and 7, e.g. 1440 x 900 at transform 5
    // becomes 900 x 1440.
    if (l.transform % 2 == 1) std::swap(w, h); // turned by 90° or 270°
    return {w, h};
}

const Monitor* find(const State& s, const std::string& connector) {
    for (const Monitor& m : s.monitors)
        if (m.connector == connector) return &m;
    return nullptr;
}

// The logical monitor's rectangle, y down; none without a known mode.
std::optional<geom::Rect> rect(const State& s, const Logical& l) {
    // The first connector that names a monitor with a current mode decides the size, rounded to
    // whole points, e.g. 2560 / 1.75 = 1462.86 gives 1463.
    for (const std::string& c : l.connectors)
        if (const Monitor* m = find(s, c); m && m->width > 0 && m->height > 0) {
            const auto [w, h] = size(*m, l, s.physical);
            return geom::Rect{double(l.x), double(l.y), std::round(w), std::round(h)};
        }
    return std::nullopt;
}

} // namespace

// A later primary logical monitor overrides an earlier one; a primary without a known mode gives
// no reference, and then nothing.
std::optional<geom::Screen> builtIn(const State& s, double factor) {
    std::optional<geom::Rect> primary;
    for (const Logical& l : s.logical)
        if (l.primary) primary = rect(s, l);
    if (!primary) return std::nullopt;
    // The primary's bottom edge in y-down layout coordinates, from which global y is measured
    // upward, e.g. with the primary at y 0 and height 900, a built-in monitor at y 900 with height
    // 1080 gets global y (900 - 1980) * factor = -1080.
    const double bottom = primary->y + primary->h;
    // The connector name decides only when no monitor at all carries is-builtin, so a single
    // flagged monitor turns the name rule off for every other.
    bool flagged = false;
    for (const Monitor& m : s.monitors)
        flagged = flagged || m.builtIn;
    for (const Logical& l : s.logical)
        for (const std::string& c : l.connectors) {
            const Monitor* m = find(s, c);
            if (!m || !(flagged ? m->builtIn : geom::builtInName(c))) continue;
            const auto r = rect(s, l);
            if (!r) continue;
            return geom::Screen{c,
                                geom::Rect{(r->x - primary->x) * factor,
                                           (bottom - (r->y + r->h)) * factor, r->w * factor,
                                           r->h * factor},
                                true};
        }
    return std::nullopt;
}

int xwaylandScale(const State& s) {
    double top = 1;
    if (!s.physical)
        for (const Logical& l : s.logical)
            if (l.scale > top && l.scale <= 16) top = l.scale;
    return int(std::ceil(top - 1e-6));
}

namespace {

std::optional<std::size_t> where(const geom::Screens& screens, const geom::Screen& panel) {
    for (std::size_t i = 0; i < screens.list.size(); ++i)
        if (screens.list[i].frame == panel.frame) return i;
    for (std::size_t i = 0; i < screens.list.size(); ++i)
        if (screens.list[i].frame.x == panel.frame.x &&
            screens.list[i].frame.maxY() == panel.frame.maxY())
            return i; // the same top-left corner, another size (scaling)
    return std::nullopt;
}

} // namespace

geom::Screens apply(geom::Screens screens, const State& s) {
    std::optional<geom::Screen> panel;
    std::optional<std::size_t> at;
    // The factor-1 pass runs first; a Xwayland scale of 1 just repeats it. E.g. a built-in monitor
    // of 1440 x 900 points at scale 2 appears in Xwayland as 2880 x 1800, and only the second pass
    // matches it.
    for (const int factor : {1, xwaylandScale(s)}) {
        panel = builtIn(s, factor);
        if (panel) at = where(screens, *panel);
        if (at) break;
    }
    if (!at) return screens;
    for (std::size_t i = 0; i < screens.list.size(); ++i) {
        // Every other screen's flag is cleared, so a flag the inner source set by name cannot
        // leave two screens built in.
        screens.list[i].builtIn = i == *at;
        if (i == *at) screens.list[i].name = panel->name;
    }
    return screens;
}

} // namespace mutter

namespace {

// The property maps are open-ended: every release adds keys, and a key may
// one day carry another type. A key counts only with the type it has always
// had; anything else is as if it were absent.
bool flag(const QVariantMap& props, const char* key) {
    // A missing key yields an invalid QVariant, whose type is not Bool, so absent and mistyped
    // keys both read false.
    const QVariant v = props.value(QLatin1String(key));
    return v.metaType().id() == QMetaType::Bool && v.toBool();
}

std::optional<std::uint32_t> number(const QVariantMap& props, const char* key) {
    const QVariant v = props.value(QLatin1String(key));
    if (v.metaType().id() != QMetaType::UInt) return std::nullopt;
    return v.toUInt();
}

// a((ssss)a(siiddada{sv})a{sv})
std::vector<mutter::Monitor> monitors(const QDBusArgument& a) {
    // The containers are walked in the exact order of the signature, and every field, used or not,
    // is read so that the next element lines up.
    std::vector<mutter::Monitor> out;
    a.beginArray();
    while (!a.atEnd()) {
        mutter::Monitor m;
        QString connector, vendor, product, serial;
        a.beginStructure();
        a.beginStructure();
        a >> connector >> vendor >> product >> serial;
        a.endStructure();
        a.beginArray();
        while (!a.atEnd()) {
            QString id;
            int w = 0, h = 0;
            double refresh = 0, preferredScale = 0;
            QList<double> scales;
            QVariantMap props;
            a.beginStructure();
            a >> id >> w >> h >> refresh >> preferredScale >> scales >> props;
            a.endStructure();
            // Only the mode flagged is-current sets the size; a monitor without one keeps 0 x 0,
            // which rect() treats as having no mode.
            if (flag(props, mutter::IsCurrent)) {
                m.width = w;
                m.height = h;
            }
        }
        a.endArray();
        QVariantMap props;
        a >> props;
        a.endStructure();
        m.connector = connector.toStdString();
        m.builtIn = flag(props, mutter::IsBuiltin);
        out.push_back(std::move(m));
    }
    a.endArray();
    return out;
}

// a(iiduba(ssss)a{sv})
std::vector<mutter::Logical> logical(const QDBusArgument& a) {
    std::vector<mutter::Logical> out;
    a.beginArray();
    while (!a.atEnd()) {
        mutter::Logical l;
        uint transform = 0;
        a.beginStructure();
        a >> l.x >> l.y >> l.scale >> transform >> l.primary;
        l.transform = transform;
        a.beginArray();
        while (!a.atEnd()) {
            QString connector, vendor, product, serial;
            a.beginStructure();
            a >> connector >> vendor >> product >> serial;
            a.endStructure();
            l.connectors.push_back(connector.toStdString());
        }
        a.endArray();
        QVariantMap props;
        a >> props;
        a.endStructure();
        out.push_back(std::move(l));
    }
    a.endArray();
    return out;
}

// read() compares the reply to this whole signature before any argument is unpacked, so the
// argument indexes and container shapes the parsers expect hold.
constexpr char stateSignature[] = "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}";
constexpr int callTimeoutMs = 1000;

} // namespace

// Without a connected bus nothing is read or connected; state_ stays empty and screens() returns
// the inner screens unchanged.
MutterScreens::MutterScreens(const ScreenSource& inner, QDBusConnection bus)
    : inner_(inner), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    read();
    // Connected whether or not mutter runs now: it may start later.
    bus_.connect(QString(), QLatin1String(mutter::Path), QLatin1String(mutter::Interface),
                 QLatin1String(mutter::MonitorsChanged), this, SLOT(read()));
}

void MutterScreens::read() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(mutter::Service), QLatin1String(mutter::Path),
        QLatin1String(mutter::Interface), QLatin1String(mutter::GetCurrentState));
    const QDBusMessage r = bus_.call(call, QDBus::Block, callTimeoutMs);
    // Anything but the documented answer (another service under the name,
    // an older mutter) counts as no answer: the screens stay as they are.
    if (r.type() != QDBusMessage::ReplyMessage || r.signature() != QLatin1String(stateSignature)) {
        // Resetting also discards a state kept from an earlier successful read.
        state_.reset();
        return;
    }
    const QList<QVariant> args = r.arguments();
    mutter::State s;
    // Argument 0, the serial, is not used; arguments 1 to 3 are the monitors, the logical monitors
    // and the global properties.
    s.monitors = monitors(args.at(1).value<QDBusArgument>());
    s.logical = logical(args.at(2).value<QDBusArgument>());
    const auto props = qdbus_cast<QVariantMap>(args.at(3).value<QDBusArgument>());
    // Without the key (or with a value of another kind) the layout is taken
    // as physical, mutter's own default; at scale 1 the two are the same.
    s.physical =
        number(props, mutter::LayoutMode).value_or(mutter::PhysicalLayout) != mutter::LogicalLayout;
    state_ = std::move(s);
}

geom::Screens MutterScreens::screens() const {
    geom::Screens s = inner_.screens();
    return state_ ? mutter::apply(std::move(s), *state_) : s;
}
