#pragma once
// The structures a StatusNotifierItem and its DBusMenu put on the bus, with
// their D-Bus marshalling. register_types() makes them known to QtDBus once.

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace sni {

// One picture of the icon: width, height and ARGB32 pixels, each in network
// byte order. (iiay)
struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using Pixmaps = QList<Pixmap>;

// (sa(iiay)ss): icon name, pictures, title, text.
struct ToolTip {
    QString iconName;
    Pixmaps pixmaps;
    QString title;
    QString text;
};

// One menu entry with the entries below it, each wrapped in a variant.
// (ia{sv}av)
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

// (ia{sv}): an entry's properties, for GetGroupProperties and
// ItemsPropertiesUpdated.
struct MenuProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuPropertiesList = QList<MenuProperties>;

// (ias): the properties an entry no longer has.
struct MenuRemoved {
    int id = 0;
    QStringList names;
};
using MenuRemovedList = QList<MenuRemoved>;

// (isvu): one event of EventGroup.
struct MenuEvent {
    int id = 0;
    QString name;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

void registerTypes();

QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& p);
QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t);
QDBusArgument& operator<<(QDBusArgument& a, const MenuNode& n);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuNode& n);
QDBusArgument& operator<<(QDBusArgument& a, const MenuProperties& p);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuProperties& p);
QDBusArgument& operator<<(QDBusArgument& a, const MenuRemoved& r);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuRemoved& r);
QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& e);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& e);

} // namespace sni

Q_DECLARE_METATYPE(sni::Pixmap)
Q_DECLARE_METATYPE(sni::ToolTip)
Q_DECLARE_METATYPE(sni::MenuNode)
Q_DECLARE_METATYPE(sni::MenuProperties)
Q_DECLARE_METATYPE(sni::MenuRemoved)
Q_DECLARE_METATYPE(sni::MenuEvent)
