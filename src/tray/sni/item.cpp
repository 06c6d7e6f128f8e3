/*
 * Publishes a QMenu over D-Bus as a StatusNotifierItem and its dbusmenu. Two virtual objects pass
 * every message at the item path and the menu path to handleItem and handleMenu. These check the
 * member and signature by hand, answer Properties from maps built afresh on each call, and send
 * their own replies. The constructor exports both objects, takes a per-process service name and
 * registers with the watcher, both now and whenever the watcher name appears. Menu entries get ids
 * lazily as layouts are asked for. An event filter on each menu it meets bumps revision_ and sends
 * one LayoutUpdated per event-loop turn, while clicks, opens and closes from the host become
 * QAction triggers and QMenu signals.
 */
#include "tray/sni/item.h"

#include "tray/sni/names.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

namespace sni {

namespace {

// Hands every message for one object path to a handler of the item.
class Object : public QDBusVirtualObject {
public:
    // Each Object is registered at exactly one path, so introspect returns the same XML whatever
    // path is passed.
    Object(QString xml, std::function<bool(const QDBusMessage&)> handle)
        : xml_(std::move(xml)), handle_(std::move(handle)) {}
    QString introspect(const QString&) const override { return xml_; }
    // The handler's result tells QtDBus whether the message was answered.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
        return handle_(m);
    }

private:
    QString xml_;
    std::function<bool(const QDBusMessage&)> handle_;
};

// This is appended to both the item's and the menu's XML, because each object answers Properties
// itself through answerProperties.
const char* const propertiesXml = R"xml(
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
    <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
    <signal name="PropertiesChanged"><arg type="s"/><arg type="a{sv}"/><arg type="as"/></signal>
  </interface>)xml";

// This text is only for introspection. handleItem matches names and signatures itself, so the XML
// and the handler have to be kept in step by hand.
const char* const itemXml = R"xml(
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="NewMenu"/>
  </interface>)xml";

// The same holds here. Every method listed here has a matching branch in handleMenu, which checks
// the exact signature given below.
const char* const menuXml = R"xml(
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/><arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>)xml";

// The icon at the sizes trays draw, as the protocol wants the pixels: ARGB,
// not premultiplied, most significant byte first.
Pixmaps pixmaps(const QIcon& icon) {
    // A null icon gives an empty list. A size whose image comes out null is skipped, so the list
    // can hold fewer than six entries. Width and height are taken from each image, since a pixmap
    // can come back smaller than asked.
    Pixmaps out;
    if (icon.isNull()) return out;
    for (const int s : {16, 22, 24, 32, 48, 64}) {
        const QImage img =
            icon.pixmap(QSize(s, s), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (img.isNull()) continue;
        QByteArray bytes;
        bytes.reserve(img.width() * img.height() * 4);
        for (int y = 0; y < img.height(); ++y) {
            // Format_ARGB32 keeps each pixel as a QRgb in host byte order. Taking it apart with
            // qAlpha, qRed, qGreen and qBlue gives alpha-first big-endian bytes on any CPU. A 24
            // by 24 image gives 24*24*4 = 2304 bytes.
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = line[x];
                bytes.append(char(qAlpha(p)));
                bytes.append(char(qRed(p)));
                bytes.append(char(qGreen(p)));
                bytes.append(char(qBlue(p)));
            }
        }
        out.push_back(Pixmap{img.width(), img.height(), bytes});
    }
    return out;
}

// An empty name list returns every property. Names missing from `all` are skipped without error.
QVariantMap only(const QVariantMap& all, const QStringList& names) {
    if (names.isEmpty()) return all;
    QVariantMap out;
    for (const QString& n : names)
        if (auto it = all.find(n); it != all.end()) out.insert(n, *it);
    return out;
}

QDBusMessage invalid(const QDBusMessage& m, const QString& why) {
    return m.createErrorReply(QDBusError::InvalidArgs, why);
}

// The whole signature is compared, so a call with extra or missing arguments fails here and falls
// through. Callers index the arguments only after this check passes.
bool signature(const QDBusMessage& m, const char* expected) {
    return m.signature() == QLatin1String(expected);
}

} // namespace

Item::Item(QDBusConnection bus, QMenu* menu, QString id, QString title)
    : bus_(std::move(bus)), menu_(menu), id_(std::move(id)), title_(std::move(title)) {
    registerTypes();
    // With no bus connection or no menu, nothing is registered. The item then stays unexported, so
    // signal and the destructor do nothing.
    if (!bus_.isConnected() || !menu) return;
    // Both handlers capture this. The Item owns the two objects, and the destructor unregisters
    // their paths before they go.
    itemObject_ = std::make_unique<Object>(QLatin1String(itemXml) + QLatin1String(propertiesXml),
                                           [this](const QDBusMessage& m) { return handleItem(m); });
    menuObject_ = std::make_unique<Object>(QLatin1String(menuXml) + QLatin1String(propertiesXml),
                                           [this](const QDBusMessage& m) { return handleMenu(m); });
    // Both paths must register, and && skips the menu when the item fails. On any failure both are
    // unregistered, so the item is never left half-exported.
    exported_ = bus_.registerVirtualObject(QLatin1String(names::ItemPath), itemObject_.get()) &&
                bus_.registerVirtualObject(QLatin1String(names::MenuPath), menuObject_.get());
    if (!exported_) {
        bus_.unregisterObject(QLatin1String(names::ItemPath));
        bus_.unregisterObject(QLatin1String(names::MenuPath));
        return;
    }
    // The name hosts of the older kind look for; the watcher is given the
    // connection's own name, which cannot be taken over.
    service_ = QStringLiteral("%1-%2-1")
                   .arg(QLatin1String(names::Item))
                   .arg(QCoreApplication::applicationPid());
    bus_.registerService(service_);
    follow(menu);

    // The watcher calls registerWithWatcher again each time the watcher name is registered on the
    // bus. The direct call below covers a watcher that is already running.
    auto* watcher = new QDBusServiceWatcher(QLatin1String(names::Watcher), bus_,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { registerWithWatcher(); });
    registerWithWatcher();
}

// This undoes only what the constructor registered, hence the exported_ check.
Item::~Item() {
    if (!exported_) return;
    bus_.unregisterObject(QLatin1String(names::ItemPath));
    bus_.unregisterObject(QLatin1String(names::MenuPath));
    bus_.unregisterService(service_);
}

// This is true only while the watcher name has an owner. A failed query reads as false.
bool Item::watched() const {
    return bus_.isConnected() && bus_.interface() &&
           bus_.interface()->isServiceRegistered(QLatin1String(names::Watcher)).value();
}

void Item::registerWithWatcher() {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QLatin1String(names::Watcher), QLatin1String(names::WatcherPath),
        QLatin1String(names::Watcher), QLatin1String(names::RegisterItem));
    m << bus_.baseService();
    bus_.asyncCall(m); // a watcher that does not answer holds nothing up
}

void Item::signal(const char* path, const char* interface, const char* name,
                  const QVariantList& args) {
    // No signal is sent before both objects are exported.
    if (!exported_) return;
    QDBusMessage s = QDBusMessage::createSignal(QLatin1String(path), QLatin1String(interface),
                                                QLatin1String(name));
    s.setArguments(args);
    bus_.send(s);
}

// Hosts that look icons up use the name, and the others use the pixmaps. Both are replaced
// together, and NewIcon is sent on every call, even when nothing changed.
void Item::setIcon(const QIcon& icon) {
    iconName_ = icon.name();
    pixmaps_ = pixmaps(icon);
    signal(names::ItemPath, names::Item, "NewIcon");
}

void Item::setToolTip(const QString& text) {
    // Unchanged text is skipped, so refreshing the tooltip with the same text sends no NewToolTip.
    if (text == toolTip_) return;
    toolTip_ = text;
    signal(names::ItemPath, names::Item, "NewToolTip");
}

// The map is rebuilt on every Get or GetAll, so hosts always read the last setIcon and setToolTip.
// Status stays Active, and the overlay and attention slots stay empty.
QVariantMap Item::itemProperties() const {
    const Pixmaps none;
    return {
        {QStringLiteral("Category"), QStringLiteral("Hardware")},
        {QStringLiteral("Id"), id_},
        {QStringLiteral("Title"), title_},
        {QStringLiteral("Status"), QStringLiteral("Active")},
        {QStringLiteral("WindowId"), 0},
        {QStringLiteral("IconThemePath"), QString()},
        {QStringLiteral("IconName"), iconName_},
        {QStringLiteral("IconPixmap"), QVariant::fromValue(pixmaps_)},
        {QStringLiteral("OverlayIconName"), QString()},
        {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(none)},
        {QStringLiteral("AttentionIconName"), QString()},
        {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(none)},
        {QStringLiteral("AttentionMovieName"), QString()},
        {QStringLiteral("ToolTip"),
         QVariant::fromValue(ToolTip{iconName_, {}, toolTip_, QString()})},
        {QStringLiteral("ItemIsMenu"), true},
        {QStringLiteral("Menu"),
         QVariant::fromValue(QDBusObjectPath(QLatin1String(names::MenuPath)))},
    };
}

// TextDirection follows the application's layout direction at the moment of the call.
QVariantMap Item::menuProperties() const {
    return {
        {QStringLiteral("Version"), names::MenuVersion},
        {QStringLiteral("TextDirection"), QGuiApplication::layoutDirection() == Qt::RightToLeft
                                              ? QStringLiteral("rtl")
                                              : QStringLiteral("ltr")},
        {QStringLiteral("Status"), QStringLiteral("normal")},
        {QStringLiteral("IconThemePath"), QStringList()},
    };
}

namespace {

// Properties.Get, GetAll and Set over `all`, the properties of `interface`.
bool answerProperties(const QDBusConnection& bus, const QDBusMessage& m, const char* interface,
                      const QVariantMap& all) {
    // Any Properties call it answers, errors included, returns true. Other members, or Get and
    // GetAll with a wrong signature, return false and are left unhandled.
    const QString method = m.member();
    const QVariantList a = m.arguments();
    const bool ours = !a.isEmpty() && a[0].toString() == QLatin1String(interface);
    // GetAll for another interface gets an empty map, not an error. Get for another interface, or
    // for a name not in `all`, gets UnknownProperty.
    if (method == QLatin1String("GetAll") && signature(m, "s")) {
        bus.send(m.createReply(QVariant::fromValue(ours ? all : QVariantMap())));
    } else if (method == QLatin1String("Get") && signature(m, "ss")) {
        const auto it = all.find(a[1].toString());
        if (!ours || it == all.end())
            bus.send(m.createErrorReply(QDBusError::UnknownProperty,
                                        QStringLiteral("no property %1").arg(a[1].toString())));
        else
            bus.send(m.createReply(QVariant::fromValue(QDBusVariant(*it))));
    } else if (method == QLatin1String("Set")) {
        // Set is refused whatever its signature or interface.
        bus.send(m.createErrorReply(QDBusError::PropertyReadOnly,
                                    QStringLiteral("the properties are read-only")));
    } else {
        return false;
    }
    return true;
}

} // namespace

bool Item::handleItem(const QDBusMessage& m) {
    if (m.interface() == QLatin1String(names::Properties))
        return answerProperties(bus_, m, names::Item, itemProperties());
    // An empty interface is taken as the item's own, since a method call may leave it out.
    if (m.interface() != QLatin1String(names::Item) && !m.interface().isEmpty()) return false;
    const QString method = m.member();
    if (method == QLatin1String("Activate") && signature(m, "ii")) {
        // The item has no action of its own, only its menu. A host that
        // activates it anyway (Plasma 5.27 does, whatever ItemIsMenu says)
        // opens the menu when the call fails, as it does for items that have
        // no Activate at all.
        bus_.send(m.createErrorReply(QDBusError::NotSupported,
                                     QStringLiteral("the item is a menu; it has no action")));
        return true;
    }
    // The host's x and y are passed on unchanged as the point to open at.
    if (method == QLatin1String("ContextMenu") && signature(m, "ii")) {
        const QPoint at(m.arguments()[0].toInt(), m.arguments()[1].toInt());
        bus_.send(m.createReply());
        // After the answer: whatever it opens must not hold the host up.
        QTimer::singleShot(0, this, [this, at] {
            // When activated is unset, the call only gets its empty reply.
            if (activated) activated(at);
        });
        return true;
    }
    // These three calls get an empty reply and change nothing, so hosts that send them see no
    // error.
    if ((method == QLatin1String("SecondaryActivate") && signature(m, "ii")) ||
        (method == QLatin1String("Scroll") && signature(m, "is")) ||
        (method == QLatin1String("ProvideXdgActivationToken") && signature(m, "s"))) {
        bus_.send(m.createReply());
        return true;
    }
    return false;
}

// Qt's mnemonic marks become dbusmenu's. "&&" becomes a literal '&', a lone '&' before a character
// becomes '_', a trailing '&' is dropped, and a literal '_' is doubled. For example, "Save &&
// &Quit_x" becomes "Save & _Quit__x".
QString Item::label(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            } else if (i + 1 < text.size()) {
                out += QLatin1Char('_');
            }
        } else if (c == QLatin1Char('_')) {
            out += QStringLiteral("__");
        } else {
            out += c;
        }
    }
    return out;
}

// An action gets its id the first time it is seen and keeps it. The counter only rises, so an id
// never passes to another action. When the action is destroyed, both maps drop it, and a later id
// from the host finds nothing.
int Item::idOf(QAction* a) {
    if (const auto it = ids_.constFind(a); it != ids_.constEnd()) return *it;
    const int id = ++lastId_;
    ids_.insert(a, id);
    actions_.insert(id, a);
    connect(a, &QObject::destroyed, this, [this, a, id] {
        ids_.remove(a);
        actions_.remove(id);
    });
    return id;
}

QAction* Item::actionOf(int id) const {
    const auto it = actions_.constFind(id);
    return it == actions_.constEnd() ? nullptr : it->data();
}

// Id 0 is the root menu. Any other id gives its action's submenu, or null for a plain action or an
// unknown id.
QMenu* Item::menuOf(int id) const {
    if (id == 0) return menu_.data();
    QAction* a = actionOf(id);
    return a ? a->menu<QMenu*>() : nullptr;
}

QVariantMap Item::properties(QAction* a) const {
    QVariantMap p;
    // Visible and enabled are sent only when false. A separator carries only its type and, when
    // hidden, visible.
    if (!a->isVisible()) p.insert(QStringLiteral("visible"), false);
    if (a->isSeparator()) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return p;
    }
    p.insert(QStringLiteral("label"), label(a->text()));
    if (!a->isEnabled()) p.insert(QStringLiteral("enabled"), false);
    if (a->isCheckable()) {
        // A checkable action in an exclusive group is a radio item, and any other checkable action
        // is a checkmark. toggle-state is 1 or 0.
        const bool radio = a->actionGroup() && a->actionGroup()->isExclusive();
        p.insert(QStringLiteral("toggle-type"),
                 radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        p.insert(QStringLiteral("toggle-state"), a->isChecked() ? 1 : 0);
    }
    if (a->menu<QMenu*>()) p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (const QString icon = a->icon().name(); !icon.isEmpty())
        p.insert(QStringLiteral("icon-name"), icon);
    return p;
}

// depth counts the levels still to send: 0 gives no children, and each level passes depth - 1 on.
// A negative depth never reaches 0 by counting down, so the whole tree goes out, while depth 1
// gives the entries with empty child lists. follow puts the filter on each menu sent.
QList<MenuNode> Item::children(QMenu* m, int depth, const QStringList& names) {
    QList<MenuNode> out;
    if (depth == 0) return out;
    follow(m);
    for (QAction* a : m->actions())
        out.push_back(node(a, depth - 1, names));
    return out;
}

MenuNode Item::node(QAction* a, int depth, const QStringList& names) {
    // The entry's properties are cut down to the requested names before sending.
    MenuNode n{idOf(a), only(properties(a), names), {}};
    if (QMenu* sub = a->menu<QMenu*>()) n.children = children(sub, depth, names);
    return n;
}

std::optional<MenuNode> Item::layout(int parent, int depth, const QStringList& names) {
    // The root has id 0 and carries only children-display. A null root menu, or an id that names
    // no action, yields nullopt, which handleMenu answers with InvalidArgs.
    if (parent == 0) {
        if (!menu_) return std::nullopt;
        return MenuNode{
            0, only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names),
            children(menu_, depth, names)};
    }
    QAction* a = actionOf(parent);
    if (!a) return std::nullopt;
    return node(a, depth, names);
}

void Item::follow(QMenu* m) {
    // Installing again moves the filter to the front; it is never doubled.
    m->installEventFilter(this);
}

bool Item::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    // A newly added action's submenu is followed too, so changes inside it are seen. Each add,
    // change or removal counts as a layout change, and the event always passes on to the menu.
    case QEvent::ActionAdded:
        if (QMenu* sub = static_cast<QActionEvent*>(e)->action()->menu<QMenu*>()) follow(sub);
        changed();
        break;
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

// revision_ rises on every change, but the signal goes out once per event-loop turn with the
// revision current then. For example, a rebuild that removes five actions and adds six bumps
// revision_ by 11 and sends one LayoutUpdated for parent 0.
void Item::changed() {
    ++revision_;
    if (pending_) return;
    // One LayoutUpdated for everything a rebuild changes.
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        signal(names::MenuPath, names::Menu, "LayoutUpdated", {revision_, 0});
    });
}

bool Item::menuEvent(int id, const QString& name) {
    // A click on an unknown id fails. A click on a disabled action, or on one with a submenu, is
    // accepted and runs nothing.
    if (name == QLatin1String("clicked")) {
        QAction* a = actionOf(id);
        if (!a) return false;
        if (a->isEnabled() && !a->menu<QMenu*>())
            // After the answer: what it runs may open a dialog of its own.
            QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
        return true;
    }
    // Other event names succeed for id 0 or any known action. Only "opened" and "closed" emit
    // anything, and only when the id has a menu.
    QMenu* m = menuOf(id);
    if (id != 0 && !actionOf(id)) return false;
    if (m && name == QLatin1String("opened")) emit m->aboutToShow();
    if (m && name == QLatin1String("closed")) emit m->aboutToHide();
    return true;
}

bool Item::handleMenu(const QDBusMessage& m) {
    if (m.interface() == QLatin1String(names::Properties))
        return answerProperties(bus_, m, names::Menu, menuProperties());
    if (m.interface() != QLatin1String(names::Menu) && !m.interface().isEmpty()) return false;
    const QString method = m.member();
    const QVariantList a = m.arguments();
    if (method == QLatin1String("GetLayout") && signature(m, "iias")) {
        // The reply carries revision_, the same counter that LayoutUpdated sends, so a host can
        // tell whether its layout is current.
        const auto l = layout(a[0].toInt(), a[1].toInt(), a[2].toStringList());
        if (!l)
            bus_.send(invalid(m, QStringLiteral("no menu entry %1").arg(a[0].toInt())));
        else
            bus_.send(m.createReply({revision_, QVariant::fromValue(*l)}));
        return true;
    }
    if (method == QLatin1String("GetGroupProperties") && signature(m, "aias")) {
        MenuPropertiesList out;
        const QStringList names = a[1].toStringList();
        // Ids that name no action are left out of the reply rather than reported as errors.
        for (const int id : qdbus_cast<QList<int>>(a[0])) {
            if (id == 0) {
                out.push_back(
                    {0, only({{QStringLiteral("children-display"), QStringLiteral("submenu")}},
                             names)});
            } else if (QAction* act = actionOf(id)) {
                out.push_back({id, only(properties(act), names)});
            }
        }
        bus_.send(m.createReply(QVariant::fromValue(out)));
        return true;
    }
    if (method == QLatin1String("GetProperty") && signature(m, "is")) {
        // Only properties that properties() set can be read. For example, "enabled" on an enabled
        // action gets InvalidArgs, just like an unknown id or id 0.
        QAction* act = actionOf(a[0].toInt());
        const QVariantMap p = act ? properties(act) : QVariantMap();
        const auto it = p.find(a[1].toString());
        if (it == p.end())
            bus_.send(invalid(m, QStringLiteral("no such entry or property")));
        else
            bus_.send(m.createReply(QVariant::fromValue(QDBusVariant(*it))));
        return true;
    }
    if (method == QLatin1String("Event") && signature(m, "isvu")) {
        if (menuEvent(a[0].toInt(), a[1].toString()))
            bus_.send(m.createReply());
        else
            bus_.send(invalid(m, QStringLiteral("no menu entry %1").arg(a[0].toInt())));
        return true;
    }
    // Every event is tried. The ids that fail come back in idErrors instead of failing the whole
    // call.
    if (method == QLatin1String("EventGroup") && signature(m, "a(isvu)")) {
        QList<int> errors;
        for (const MenuEvent& e : qdbus_cast<MenuEvents>(a[0]))
            if (!menuEvent(e.id, e.name)) errors.push_back(e.id);
        bus_.send(m.createReply(QVariant::fromValue(errors)));
        return true;
    }
    if (method == QLatin1String("AboutToShow") && signature(m, "i")) {
        // needUpdate is true when emitting aboutToShow changed the menu. The handlers fill it
        // synchronously, and the event filter bumps revision_ before the reply is built.
        const uint before = revision_;
        QMenu* menu = menuOf(a[0].toInt());
        if (!menu) {
            bus_.send(invalid(m, QStringLiteral("no submenu %1").arg(a[0].toInt())));
            return true;
        }
        emit menu->aboutToShow(); // the menu is filled from the ports as they are now
        bus_.send(m.createReply(QVariant(revision_ != before)));
        return true;
    }
    if (method == QLatin1String("AboutToShowGroup") && signature(m, "ai")) {
        QList<int> updates, errors;
        // Each id is compared against its own starting revision, so only the submenus that changed
        // are reported in updatesNeeded.
        for (const int id : qdbus_cast<QList<int>>(a[0])) {
            const uint before = revision_;
            QMenu* menu = menuOf(id);
            if (!menu) {
                errors.push_back(id);
                continue;
            }
            emit menu->aboutToShow();
            if (revision_ != before) updates.push_back(id);
        }
        bus_.send(m.createReply({QVariant::fromValue(updates), QVariant::fromValue(errors)}));
        return true;
    }
    // Any other member or signature is left unhandled.
    return false;
}

} // namespace sni
