// Notifications through org.freedesktop.Notifications, against python3-dbusmock's
// notification daemon on a private session bus: what Notify is sent, and the
// server's action and closing signals coming back.
#include "notify/dbus/freedesktop.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>

#include "support/qt_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// One call the mock logged: the method and its arguments.
struct Call {
    // The method name as passed to calls(), since GetMethodCalls returns only the arguments.
    QString method;
    // Each argument unwrapped from its D-Bus variant, in call order.
    QVariantList args;
};

// Each test gets its own dbus-daemon and a connection to it under a unique name. start then
// launches the mock notification daemon on that bus, so a test that never calls start sees no
// server at all.
class Server : public ::testing::Test {
protected:
    void SetUp() override {
        daemon.setProgram("dbus-daemon");
        // --print-address=1 writes the bus address to standard output, which is read up to the
        // first newline.
        daemon.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(10000)) << "dbus-daemon did not start";
        QByteArray out;
        // Output can arrive in pieces, so reading goes on until a newline has been seen or ten
        // seconds pass with no data.
        while (!out.contains('\n') && daemon.waitForReadyRead(10000))
            out += daemon.readAllStandardOutput();
        address = QString::fromUtf8(out.trimmed());
        ASSERT_FALSE(address.isEmpty());
        // A process-wide counter gives every fixture instance its own connection name, so no test
        // reuses another test's named connection.
        static std::atomic<int> count{0};
        name = QStringLiteral("fake-notifications-%1").arg(count++);
        bus = QDBusConnection::connectToBus(address, name);
        ASSERT_TRUE(bus.isConnected());
    }
    void TearDown() override {
        // The mock is stopped before the daemon it is attached to; each is asked to terminate,
        // killed if it has not exited within five seconds, and then waited for once more.
        for (QProcess* p : {&mock, &daemon}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
        QDBusConnection::disconnectFromBus(name);
    }

    // capabilities is passed to the mock's notification_daemon template as a space-separated list
    // such as "body actions". The test goes on only once org.freedesktop.Notifications is
    // registered on the bus.
    void start(const char* capabilities) {
        auto env = QProcessEnvironment::systemEnvironment();
        // Points the mock at the private bus instead of the user's session.
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        mock.setProcessEnvironment(env);
        mock.setProgram("/usr/bin/python3");
        mock.setArguments({"-m", "dbusmock", "--session", "-t", "notification_daemon", "-p",
                           QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities)});
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start();
        ASSERT_TRUE(mock.waitForStarted(10000));
        ASSERT_TRUE(until([&] {
            return bus.interface()->isServiceRegistered("org.freedesktop.Notifications").value();
        })) << "the mock notification daemon did not start";
    }

    static bool until(const std::function<bool()>& done) { return support::until(done); }

    // Builds calls to the mock's control interface, which sits at the same service and object path
    // as the notifications interface.
    QDBusMessage mockCall(const char* method) {
        return QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                              "/org/freedesktop/Notifications",
                                              "org.freedesktop.DBus.Mock", method);
    }

    // The calls of `method` the mock logged, oldest first.
    std::vector<Call> calls(const char* method) {
        QDBusMessage m = mockCall("GetMethodCalls");
        m << QString::fromLatin1(method);
        const QDBusMessage r = bus.call(m);
        std::vector<Call> out;
        // An error reply gives an empty list rather than a failure, so a size check reports it.
        if (r.type() != QDBusMessage::ReplyMessage) return out;
        // The reply is an array of (timestamp, arguments) structures: the timestamp is read and
        // dropped, and each argument is a variant that is unwrapped.
        const QDBusArgument a = r.arguments().at(0).value<QDBusArgument>();
        a.beginArray();
        while (!a.atEnd()) {
            qulonglong when = 0;
            Call c{QString::fromLatin1(method), {}};
            a.beginStructure();
            a >> when;
            a.beginArray();
            while (!a.atEnd()) {
                QDBusVariant v;
                a >> v;
                c.args << v.variant();
            }
            a.endArray();
            a.endStructure();
            out.push_back(c);
        }
        a.endArray();
        return out;
    }

    QProcess daemon, mock;
    QString address, name;
    // Holds no usable connection until SetUp assigns the connection to the private bus.
    QDBusConnection bus{QString()};
};

// A notice with a title, two body lines (the second with &, < and > to test escaping), one action
// as a key and label pair, and a 4000 ms timeout.
notify::Notice card() {
    return {"Left front: 480 Mb/s",
            {"This cable is USB 2 only", "R&D <old> · 100 GB in about 42 min"},
            {{"eject", "Eject"}},
            4000};
}

// Notify's arguments are app name, replaces id, icon, summary, body, actions, hints and timeout.
// The icon slot carries the notifier's third constructor argument, and the lines are joined with
// newlines into the body.
TEST_F(Server, NotifySendsTheTitleTheLinesTheActionAndTheDesktopEntry) {
    start("body body-markup actions");
    FreedesktopNotifier n(bus, "Plugscope", "org.plugscope.Plugscope");
    ASSERT_TRUE(n.available());
    // An id of zero asks for a new notification.
    const auto id = n.show(0, card());
    ASSERT_TRUE(id);
    EXPECT_EQ(n.show(*id, card()), id); // in its place

    const auto sent = calls("Notify");
    ASSERT_EQ(sent.size(), 2u);
    const QVariantList& a = sent[0].args;
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), "Plugscope");
    EXPECT_EQ(a[1].toUInt(), 0u);
    EXPECT_EQ(a[2].toString(), "org.plugscope.Plugscope");
    EXPECT_EQ(a[3].toString(), "Left front: 480 Mb/s");
    // The server reads markup: a volume's name is shown as it is.
    EXPECT_EQ(a[4].toString(),
              "This cable is USB 2 only\nR&amp;D &lt;old&gt; · 100 GB in about 42 min");
    // Actions are sent as a flat list of key, label pairs.
    EXPECT_EQ(a[5].toStringList(), (QStringList{"eject", "Eject"}));
    EXPECT_EQ(a[7].toInt(), 4000);
    // The second Notify names the first id as the one to replace.
    EXPECT_EQ(sent[1].args[1].toUInt(), *id);
}

// With only "body", the lines go out unescaped and the action list is empty, since the server
// neither reads markup nor lists actions among its capabilities.
TEST_F(Server, APlainServerGetsPlainTextAndOneWithoutActionsNone) {
    start("body");
    FreedesktopNotifier n(bus, "Plugscope", "org.plugscope.Plugscope");
    ASSERT_TRUE(n.show(0, card()));
    const auto sent = calls("Notify");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[4].toString(),
              "This cable is USB 2 only\nR&D <old> · 100 GB in about 42 min");
    EXPECT_TRUE(sent[0].args[5].toStringList().isEmpty());
}

TEST_F(Server, TheActionAndTheClosingComeBack) {
    start("body actions");
    FreedesktopNotifier n(bus, "Plugscope", "org.plugscope.Plugscope");
    std::vector<std::pair<std::uint32_t, std::string>> picked;
    std::vector<std::uint32_t> closed;
    n.onAction([&](std::uint32_t id, const std::string& key) { picked.emplace_back(id, key); });
    n.onClosed([&](std::uint32_t id) { closed.push_back(id); });
    const auto id = n.show(0, card());
    ASSERT_TRUE(id);

    // EmitSignal makes the mock send ActionInvoked with signature "us", an id and an action key,
    // as a real server would.
    QDBusMessage action = mockCall("EmitSignal");
    action << QString("org.freedesktop.Notifications") << QString("ActionInvoked") << QString("us")
           << QVariantList{uint(*id), QString("eject")};
    ASSERT_EQ(bus.call(action).type(), QDBusMessage::ReplyMessage);
    // Signals arrive asynchronously, so the test waits for the callback instead of checking right
    // away.
    ASSERT_TRUE(until([&] { return !picked.empty(); })) << "no ActionInvoked arrived";
    EXPECT_EQ(picked[0], (std::pair<std::uint32_t, std::string>{*id, "eject"}));

    n.close(*id); // the mock answers with NotificationClosed
    ASSERT_TRUE(until([&] { return !closed.empty(); })) << "no NotificationClosed arrived";
    EXPECT_EQ(closed[0], *id);
}

// Without start, nothing owns org.freedesktop.Notifications on this bus, so available is false and
// show returns an empty result.
TEST_F(Server, WithoutAServerNothingIsSent) {
    FreedesktopNotifier n(bus, "Plugscope", "org.plugscope.Plugscope");
    EXPECT_FALSE(n.available());
    EXPECT_FALSE(n.show(0, card()));
}

} // namespace
