/*
 * Marshals the tray item's and DBusMenu's structures to and from QDBusArgument, each as one D-Bus
 * structure whose fields go in their declared order. Each reader mirrors its writer field for
 * field, so a field added to one side must be added to the other in the same place. registerTypes
 * has to run before any of these types is sent or received; repeated calls register only once.
 */
#include "tray/sni/types.h"

#include <QDBusMetaType>

namespace sni {

void registerTypes() {
    // A function-local static is initialised exactly once, even across threads, so later calls do
    // no registration work.
    static const bool once = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<Pixmaps>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuNode>();
        qDBusRegisterMetaType<MenuProperties>();
        qDBusRegisterMetaType<MenuPropertiesList>();
        qDBusRegisterMetaType<MenuRemoved>();
        qDBusRegisterMetaType<MenuRemovedList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEvents>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    (void)once;
}

QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t) {
    a.beginStructure();
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuNode& n) {
    a.beginStructure();
    a << n.id << n.properties;
    // The children go as variants, each holding a node of its own.
    a.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const MenuNode& c : n.children)
        a << QDBusVariant(QVariant::fromValue(c));
    a.endArray();
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MenuNode& n) {
    a.beginStructure();
    a >> n.id >> n.properties;
    // Cleared first, so reading into a reused node does not append to children it already had.
    n.children.clear();
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant v;
        a >> v;
        MenuNode child;
        const QVariant inner = v.variant();
        // A child whose variant holds no QDBusArgument is still appended as a default node (id 0,
        // no properties), so the count of children matches the wire.
        if (inner.canConvert<QDBusArgument>()) inner.value<QDBusArgument>() >> child;
        n.children.push_back(child);
    }
    a.endArray();
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuProperties& p) {
    a.beginStructure();
    a << p.id << p.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MenuProperties& p) {
    a.beginStructure();
    a >> p.id >> p.properties;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuRemoved& r) {
    a.beginStructure();
    a << r.id << r.names;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MenuRemoved& r) {
    a.beginStructure();
    a >> r.id >> r.names;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& e) {
    a.beginStructure();
    a << e.id << e.name << e.data << e.timestamp;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& e) {
    a.beginStructure();
    a >> e.id >> e.name >> e.data >> e.timestamp;
    a.endStructure();
    return a;
}

} // namespace sni
