// The tray item of our own on a private session bus, read as a tray host
// reads it from another connection: its properties, the menu over DBusMenu
// (layout, clicks, filling before it shows, the update signal), and its
// registration with every watcher that appears.
#include "tray/sni/item.h"
#include "tray/sni/names.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProcess>

#include "support/qt_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

namespace names = sni::names;

// A watcher that writes down every item registered with it.
class Watcher : public QDBusVirtualObject {
public:
    // First argument of each RegisterItem call, in arrival order; its size counts registrations,
    // including repeated ones.
    QStringList items;
    QString introspect(const QString&) const override { return {}; }
    // Only RegisterItem is answered; any other member returns false and is left to the connection.
    // The empty reply lets the registering call complete.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        if (m.member() != QLatin1String(names::RegisterItem)) return false;
        items << m.arguments().value(0).toString();
        bus.send(m.createReply());
        return true;
    }
};

// LayoutUpdated as the host receives it.
class Updates : public QObject {
    Q_OBJECT
public:
    // Revision of each LayoutUpdated signal, in arrival order.
    std::vector<uint> revisions;
public slots:
    void layoutUpdated(uint revision, int) { revisions.push_back(revision); }
};

// Each test starts its own dbus-daemon and opens two connections to it, one for the item and one
// for the host, so every call and signal really crosses the bus.
class SniItem : public ::testing::Test {
protected:
    void SetUp() override {
        sni::registerTypes();
        daemon.setProgram("dbus-daemon");
        daemon.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(10000)) << "dbus-daemon did not start";
        QByteArray out;
        // --print-address=1 writes the address to standard output followed by a newline, so
        // reading stops at the first newline, or when a 10 s wait gives nothing.
        while (!out.contains('\n') && daemon.waitForReadyRead(10000))
            out += daemon.readAllStandardOutput();
        const QString address = QString::fromUtf8(out.trimmed());
        ASSERT_FALSE(address.isEmpty());
        // The counter gives each test distinct connection names, because a named connection stays
        // registered until disconnectFromBus is called with that name.
        static std::atomic<int> count{0};
        const int n = count++;
        itemName = QStringLiteral("sni-item-%1").arg(n);
        hostName = QStringLiteral("sni-host-%1").arg(n);
        bus = QDBusConnection::connectToBus(address, itemName);
        host = QDBusConnection::connectToBus(address, hostName);
        ASSERT_TRUE(bus.isConnected() && host.isConnected());

        // What Delegate::fillMenu makes: a port with its lines and an action,
        // then the fixed entries.
        QMenu* port = menu.addMenu(QStringLiteral("Left front: 480 Mb/s"));
        // In action text "&&" is a literal ampersand. This line is disabled, so clicking it must
        // run nothing.
        port->addAction(QStringLiteral("R&&D stick_2"))->setEnabled(false);
        port->addSeparator();
        allow = port->addAction(QStringLiteral("Allow"));
        menu.addSeparator();
        // "&S" marks S as the mnemonic, which the menu reports with an underscore instead.
        showNow = menu.addAction(QStringLiteral("&Show now"));
        login = menu.addAction(QStringLiteral("Launch at login"));
        login->setCheckable(true);
        login->setChecked(true);
    }
    // The item goes first, while its connection and the daemon still exist. The daemon gets 5 s to
    // end after terminate before it is killed. The names are then freed for later tests.
    void TearDown() override {
        item.reset();
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) daemon.kill();
            daemon.waitForFinished(5000);
        }
        QDBusConnection::disconnectFromBus(itemName);
        QDBusConnection::disconnectFromBus(hostName);
    }

    // Builds the item on the item connection over the fixture's menu and requires it to be
    // exported at once.
    void make() {
        item = std::make_unique<sni::Item>(bus, &menu, QStringLiteral("plugscope"),
                                           QStringLiteral("Plugscope"));
        ASSERT_TRUE(item->exported());
    }

    static bool until(const std::function<bool()>& done) { return support::until(done); }

    // A call from the host's side, answered while this thread goes on
    // serving the item.
    QDBusMessage call(const char* path, const char* interface, const char* method,
                      const QVariantList& args = {}) {
        // The call goes to the unique name of the item's connection, sent from the host
        // connection.
        QDBusMessage m =
            QDBusMessage::createMethodCall(bus.baseService(), QLatin1String(path),
                                           QLatin1String(interface), QLatin1String(method));
        m.setArguments(args);
        // If the wait times out, the failure is recorded and whatever reply the pending call holds
        // is returned, which is not a ReplyMessage.
        QDBusPendingCall c = host.asyncCall(m);
        EXPECT_TRUE(until([&] { return c.isFinished(); })) << method << " got no answer";
        return c.reply();
    }
    QDBusMessage menuCall(const char* method, const QVariantList& args = {}) {
        return call(names::MenuPath, names::Menu, method, args);
    }

    // GetLayout, parsed; nullopt on an error.
    std::optional<sni::MenuNode> layout(int parent, int depth, const QStringList& props = {}) {
        // GetLayout takes a parent id, a depth (-1 for all levels) and property names, and answers
        // a revision plus the node; only the node, at index 1, is parsed.
        const QDBusMessage r = menuCall("GetLayout", {parent, depth, props});
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() != 2)
            return std::nullopt;
        return qdbus_cast<sni::MenuNode>(r.arguments()[1]);
    }

    // Properties.Get wraps the value in a QDBusVariant, which is unwrapped here. An error reply
    // gives an invalid QVariant.
    QVariant itemProperty(const char* name) {
        const QDBusMessage r = call(names::ItemPath, names::Properties, "Get",
                                    {QLatin1String(names::Item), QLatin1String(name)});
        if (r.type() != QDBusMessage::ReplyMessage) return {};
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }

    QProcess daemon;
    QString itemName, hostName;
    // Both connections start unnamed and unconnected and are replaced in SetUp.
    QDBusConnection bus{QString()}, host{QString()};
    QMenu menu;
    QAction *allow = nullptr, *showNow = nullptr, *login = nullptr;
    std::unique_ptr<sni::Item> item;
};

// The root has four children, in this order: the port submenu, a separator, "Show now" and "Launch
// at login".
TEST_F(SniItem, TheHostReadsTheMenuAsItStands) {
    make();
    const auto root = layout(0, -1);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id, 0);
    EXPECT_EQ(root->properties.value("children-display").toString(), "submenu");
    ASSERT_EQ(root->children.size(), 4);

    const sni::MenuNode& port = root->children[0];
    EXPECT_EQ(port.properties.value("label").toString(), "Left front: 480 Mb/s");
    EXPECT_EQ(port.properties.value("children-display").toString(), "submenu");
    ASSERT_EQ(port.children.size(), 3);
    // A literal "&" stays one, a literal "_" is doubled: neither becomes a mnemonic.
    EXPECT_EQ(port.children[0].properties.value("label").toString(), "R&D stick__2");
    EXPECT_EQ(port.children[0].properties.value("enabled"), QVariant(false));
    EXPECT_EQ(port.children[1].properties.value("type").toString(), "separator");
    EXPECT_FALSE(port.children[2].properties.contains("enabled")); // enabled is the default

    EXPECT_EQ(root->children[1].properties.value("type").toString(), "separator");
    EXPECT_EQ(root->children[2].properties.value("label").toString(), "_Show now");
    const QVariantMap& loginProps = root->children[3].properties;
    EXPECT_EQ(loginProps.value("toggle-type").toString(), "checkmark");
    EXPECT_EQ(loginProps.value("toggle-state").toInt(), 1);

    // The same ids every time the unchanged menu is read.
    const auto again = layout(0, -1);
    ASSERT_TRUE(again);
    // Ids are compared at the deepest level, on the port's "Allow" entry.
    EXPECT_EQ(again->children[0].children[2].id, port.children[2].id);

    // A part of it: one entry, no levels below, only the label.
    const auto one = layout(port.id, 0, {"label"});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->properties.keys(), QStringList{"label"});
    EXPECT_TRUE(one->children.isEmpty());

    // 4242 is no known id. A single string argument does not fit GetLayout's signature, so that
    // call is an error too.
    EXPECT_FALSE(layout(4242, -1)) << "an unknown entry is an error, not an empty menu";
    EXPECT_EQ(menuCall("GetLayout", {QStringLiteral("garbage")}).type(),
              QDBusMessage::ErrorMessage);
}

// Event takes an entry id, an event name, a data variant and a timestamp; the data here is an
// empty string.
TEST_F(SniItem, AClickRunsTheActionOnceAndADisabledLineNothing) {
    make();
    int shown = 0;
    QObject::connect(showNow, &QAction::triggered, [&] { ++shown; });
    int lines = 0;
    const auto root = layout(0, -1);
    ASSERT_TRUE(root);
    // The disabled "R&D stick_2" line inside the port submenu.
    QAction* line = menu.actions()[0]->menu<QMenu*>()->actions()[0];
    QObject::connect(line, &QAction::triggered, [&] { ++lines; });

    const QVariant none = QVariant::fromValue(QDBusVariant(QString()));
    EXPECT_EQ(menuCall("Event", {root->children[2].id, QStringLiteral("clicked"), none, 0u}).type(),
              QDBusMessage::ReplyMessage);
    // The trigger is awaited rather than checked right after the reply.
    ASSERT_TRUE(until([&] { return shown == 1; }));
    EXPECT_EQ(
        menuCall("Event", {root->children[0].children[0].id, QStringLiteral("clicked"), none, 0u})
            .type(),
        QDBusMessage::ReplyMessage);
    EXPECT_EQ(menuCall("Event", {4242, QStringLiteral("clicked"), none, 0u}).type(),
              QDBusMessage::ErrorMessage);
    // Lets any queued triggers from the disabled line or the unknown id run before the counts are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(lines, 0);

    // The checkable entry toggles as a click on the menu toggles it.
    menuCall("Event", {root->children[3].id, QStringLiteral("clicked"), none, 0u});
    // SetUp left it checked, so a single click must uncheck it.
    ASSERT_TRUE(until([&] { return !login->isChecked(); }));
}

TEST_F(SniItem, AboutToShowFillsTheMenuAndTheHostIsToldOfTheChange) {
    make();
    int fills = 0;
    // Inserting before actions()[1], the separator, makes the new port the root's second child.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        // The ports are scanned again: the first time a new port comes in.
        if (fills++ == 0)
            menu.insertAction(menu.actions()[1],
                              new QAction(QStringLiteral("Right: 10 Gb/s"), &menu));
    });
    Updates updates;
    ASSERT_TRUE(host.connect(bus.baseService(), QLatin1String(names::MenuPath),
                             QLatin1String(names::Menu), QStringLiteral("LayoutUpdated"), &updates,
                             SLOT(layoutUpdated(uint, int))));
    const uint before = item->revision();

    QDBusMessage r = menuCall("AboutToShow", {0});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage);
    // The true answer tells the host the layout changed and should be read again.
    EXPECT_EQ(r.arguments().value(0), QVariant(true));
    EXPECT_EQ(fills, 1);
    ASSERT_TRUE(until([&] { return !updates.revisions.empty(); }));
    EXPECT_GT(updates.revisions.back(), before);
    const auto root = layout(0, 0);
    ASSERT_TRUE(root);
    // Depth 0 returns the node without children even though the menu has some.
    EXPECT_EQ(root->children.size(), 0) << "depth 0: the entry alone";
    const auto all = layout(0, 1);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->children[1].properties.value("label").toString(), "Right: 10 Gb/s");

    // Nothing new the second time: the host need not read it again, and one
    // rebuild was one signal.
    const std::size_t sent = updates.revisions.size();
    // No entry was added this time, so the answer is false and no further signal follows.
    r = menuCall("AboutToShow", {0});
    EXPECT_EQ(r.arguments().value(0), QVariant(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(updates.revisions.size(), sent);
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(menuCall("AboutToShow", {4242}).type(), QDBusMessage::ErrorMessage);
}

// A 16×16 pixmap filled with one colour, so every pixel, and the first in particular, has a known
// value.
QIcon solid(QColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

TEST_F(SniItem, ThePropertiesSayItIsAMenuAndCarryTheIconAndItsText) {
    make();
    item->setIcon(solid(QColor(255, 0, 0, 255)));
    item->setToolTip(QStringLiteral("Plugscope: slow connection"));
    EXPECT_EQ(itemProperty("ItemIsMenu"), QVariant(true));
    EXPECT_EQ(itemProperty("Menu").value<QDBusObjectPath>().path(), names::MenuPath);
    EXPECT_EQ(itemProperty("Id").toString(), "plugscope");
    EXPECT_EQ(itemProperty("Status").toString(), "Active");

    // Each pixmap carries width × height × 4 bytes; the loop checks every size it offers.
    const auto pixmaps = qdbus_cast<sni::Pixmaps>(itemProperty("IconPixmap"));
    ASSERT_FALSE(pixmaps.isEmpty());
    for (const sni::Pixmap& p : pixmaps) {
        ASSERT_EQ(p.argb.size(), p.width * p.height * 4);
        // Opaque red, alpha first and most significant byte first.
        EXPECT_EQ(p.argb.left(4), QByteArray("\xff\xff\x00\x00", 4)) << p.width;
    }
    const auto tip = qdbus_cast<sni::ToolTip>(itemProperty("ToolTip"));
    EXPECT_EQ(tip.title, "Plugscope: slow connection");

    const QDBusMessage all =
        call(names::ItemPath, names::Properties, "GetAll", {QLatin1String(names::Item)});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(qdbus_cast<QVariantMap>(all.arguments()[0]).contains("IconPixmap"));
    // Setting a property is refused with an error.
    EXPECT_EQ(call(names::ItemPath, names::Properties, "Set",
                   {QLatin1String(names::Item), QStringLiteral("Status"),
                    QVariant::fromValue(QDBusVariant(QStringLiteral("Passive")))})
                  .type(),
              QDBusMessage::ErrorMessage);
    // An unknown property name gives an invalid QVariant through the helper.
    EXPECT_EQ(itemProperty("Nothing"), QVariant());
    // The menu object answers Properties.Get for its own interface as well, here its Version.
    EXPECT_EQ(call(names::MenuPath, names::Properties, "Get",
                   {QLatin1String(names::Menu), QStringLiteral("Version")})
                  .arguments()
                  .value(0)
                  .value<QDBusVariant>()
                  .variant()
                  .toUInt(),
              names::MenuVersion);
}

// The watcher object is in place on the host before anyone owns the watcher name. The item
// registers only once the name appears, and again each time it is taken anew.
TEST_F(SniItem, RegistersWithEveryWatcherThatAppears) {
    Watcher watcher;
    ASSERT_TRUE(host.registerVirtualObject(QLatin1String(names::WatcherPath), &watcher));
    make(); // before any watcher
    EXPECT_FALSE(item->watched());
    QCoreApplication::processEvents();
    EXPECT_TRUE(watcher.items.isEmpty());

    ASSERT_TRUE(host.registerService(QLatin1String(names::Watcher)));
    ASSERT_TRUE(until([&] { return watcher.items.size() == 1; }))
        << "the item did not register when the watcher came";
    EXPECT_EQ(watcher.items[0], bus.baseService());
    EXPECT_TRUE(item->watched());

    // The tray restarts.
    ASSERT_TRUE(host.unregisterService(QLatin1String(names::Watcher)));
    ASSERT_TRUE(host.registerService(QLatin1String(names::Watcher)));
    ASSERT_TRUE(until([&] { return watcher.items.size() == 2; }))
        << "the item did not register again with the new watcher";
    // The watcher is a local, so its path is removed before it goes out of scope.
    host.unregisterObject(QLatin1String(names::WatcherPath));
}

// Activate answers with an error. ContextMenu replies and passes its coordinates to activated.
// SecondaryActivate replies without calling it, so asked ends with one entry, and a wrongly typed
// argument is an error.
TEST_F(SniItem, ActivateFailsSoTheHostOpensTheMenuAndContextMenuAsksForIt) {
    make();
    std::vector<QPoint> asked;
    item->activated = [&](QPoint at) { asked.push_back(at); };
    EXPECT_EQ(call(names::ItemPath, names::Item, "Activate", {10, 20}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(names::ItemPath, names::Item, "ContextMenu", {30, 40}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(names::ItemPath, names::Item, "SecondaryActivate", {1, 2}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(names::ItemPath, names::Item, "ContextMenu", {QStringLiteral("x")}).type(),
              QDBusMessage::ErrorMessage);
    ASSERT_TRUE(until([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0], QPoint(30, 40));
}

} // namespace

#include "item_test.moc"
