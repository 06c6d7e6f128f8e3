/*
 * Runs a throwaway system bus with a udisks2 mock (python3-dbusmock) on it, for one test. startBus
 * writes a bus config into a temporary directory, launches dbus-daemon, reads back its address and
 * opens a uniquely named connection to it. startService must come after startBus: it passes that
 * address to the mock through the environment and waits on the same connection until the udisks2
 * name is owned. The setup helpers and trace send calls on the mock's control interface over that
 * connection, and stop tears everything down in reverse.
 */
#include "fake_udisks2.h"

#include "eject/udisks2/names.h"
#include "sysbus/system_bus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// Bounds each wait on a child process or reply, so a hung daemon or mock fails the test instead of
// blocking it.
constexpr int StartTimeoutMs = 20000; // safety net only
constexpr char MockIface[] = "org.freedesktop.DBus.Mock";
const QString Root = QStringLiteral("/org/freedesktop/UDisks2/");

} // namespace

QString FakeUdisks2::startBus() {
    if (!dir_.isValid()) return QStringLiteral("no temporary directory");
    QFile conf(dir_.filePath(QStringLiteral("bus.conf")));
    if (!conf.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write bus.conf");
    // The bus listens in the temporary directory and allows any name to be owned and any
    // destination to be called, so the mock may claim the udisks2 name.
    conf.write(QStringLiteral("<busconfig><type>system</type><listen>unix:dir=%1</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                              "</busconfig>\n")
                   .arg(dir_.path())
                   .toUtf8());
    conf.close();

    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=") + conf.fileName(),
                          QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start();
    if (!daemon_.waitForStarted(StartTimeoutMs)) return QStringLiteral("dbus-daemon did not start");
    QByteArray out;
    // --print-address=1 writes a single line to stdout, which may arrive in pieces, so the loop
    // reads until it sees the newline.
    while (!out.contains('\n') && daemon_.waitForReadyRead(StartTimeoutMs))
        out += daemon_.readAllStandardOutput();
    address_ = QString::fromUtf8(out.trimmed());
    if (address_.isEmpty()) return QStringLiteral("dbus-daemon printed no address");

    // A process-wide counter gives every fixture its own connection name, e.g.
    // fake-udisks2-test-0, then -1. Two fixtures in one process therefore never share one named
    // connection.
    static std::atomic<int> count{0};
    name_ = QStringLiteral("fake-udisks2-test-%1").arg(count++);
    if (!QDBusConnection::connectToBus(address_, name_).isConnected())
        return QStringLiteral("cannot connect to ") + address_;
    return {};
}

QString FakeUdisks2::startService() {
    QDBusConnection bus(name_);
    // The watcher and loop are wired up before the mock starts, so a registration that arrives
    // early is not missed. The loop also quits if the mock process exits.
    QDBusServiceWatcher watcher(QLatin1String(udisks2::Service), bus,
                                QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(&service_, &QProcess::finished, &loop, &QEventLoop::quit);

    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(sysbus::SystemBusEnv), address_);
    // With PYTHONPATH removed, the system interpreter loads only its own packages.
    env.remove(QStringLiteral("PYTHONPATH"));
    service_.setProcessEnvironment(env);
    // Debian's interpreter: python3-dbusmock lives in its dist-packages.
    service_.setProgram(QStringLiteral("/usr/bin/python3"));
    service_.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("-t"),
                           QStringLiteral(PLUGSCOPE_SOURCE_DIR "/tests/eject/udisks2_mock.py"),
                           QStringLiteral("-l"), dir_.filePath(QStringLiteral("mock.log"))});
    service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service_.start();
    if (!service_.waitForStarted(StartTimeoutMs))
        return QStringLiteral("/usr/bin/python3 did not start");

    auto registered = [&] {
        return bus.interface()->isServiceRegistered(QLatin1String(udisks2::Service)).value();
    };
    // The name may already be owned by the time the check runs, and then no signal would come. The
    // loop waits only when it is not yet owned: for registration, for the mock's exit, or for the
    // timeout.
    if (!registered()) {
        QTimer::singleShot(StartTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!registered()) return QStringLiteral("the fake udisks2 did not come up");
    return {};
}

void FakeUdisks2::stop() {
    // The mock is killed before the daemon it is connected to.
    for (QProcess* p : {&service_, &daemon_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->kill();
        p->waitForFinished(StartTimeoutMs);
    }
    // name_ is cleared so that a second stop, as the destructor calls after an explicit one, does
    // not disconnect again.
    if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
    name_.clear();
}

QString FakeUdisks2::drivePath(const QString& name) {
    return Root + QStringLiteral("drives/") + name;
}
QString FakeUdisks2::blockPath(const QString& name) {
    return Root + QStringLiteral("block_devices/") + name;
}

// Sends a blocking call to the mock's control interface. An error reply records a non-fatal gtest
// failure and returns the error text. Success returns an empty string and copies the reply's
// arguments when out is given.
QString FakeUdisks2::mock(const QString& method, const QVariantList& args, QVariantList* out) {
    auto m = QDBusMessage::createMethodCall(QLatin1String(udisks2::Service),
                                            QLatin1String(udisks2::ManagerPath),
                                            QLatin1String(MockIface), method);
    m.setArguments(args);
    const QDBusMessage r = QDBusConnection(name_).call(m, QDBus::Block, StartTimeoutMs);
    if (r.type() != QDBusMessage::ReplyMessage) {
        const QString error = method + ": " + r.errorName() + ": " + r.errorMessage();
        ADD_FAILURE() << error.toStdString();
        return error;
    }
    if (out) *out = r.arguments();
    return {};
}

// Converts the string values of Drive and CryptoBackingDevice into QDBusObjectPath, leaving every
// other property as given.
static QVariantMap typed(QVariantMap props) {
    // Object paths travel as D-Bus object paths, not strings.
    for (const char* key : {"Drive", "CryptoBackingDevice"})
        if (props.contains(QLatin1String(key)))
            props[QLatin1String(key)] =
                QVariant::fromValue(QDBusObjectPath(props[QLatin1String(key)].toString()));
    return props;
}

QString FakeUdisks2::addDrive(const QString& name, const QVariantMap& props) {
    mock(QStringLiteral("AddDrive"), {name, typed(props)});
    return drivePath(name);
}

QString FakeUdisks2::addBlock(const QString& name, const QVariantMap& props) {
    mock(QStringLiteral("AddBlock"), {name, typed(props)});
    return blockPath(name);
}

void FakeUdisks2::setBusy(const QString& path) {
    mock(QStringLiteral("SetBusy"), {QVariant::fromValue(QDBusObjectPath(path)), true});
}

void FakeUdisks2::fail(const QString& path, const QString& method, const QString& error) {
    mock(QStringLiteral("Fail"), {QVariant::fromValue(QDBusObjectPath(path)), method, error});
}

// Any failure to fetch or decode yields the single entry "<no trace>", so a comparison with the
// expected calls fails visibly. Each (path, method, options) struct loses the Root prefix. For
// example, /org/freedesktop/UDisks2/drives/Stick with PowerOff becomes "PowerOff drives/Stick"
// followed by the options text.
std::vector<std::string> FakeUdisks2::trace() {
    QVariantList out;
    if (!mock(QStringLiteral("Trace"), {}, &out).isEmpty() || out.size() != 1)
        return {"<no trace>"};
    std::vector<std::string> calls;
    const auto arg = out.first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString path, method, options;
        arg.beginStructure();
        arg >> path >> method >> options;
        arg.endStructure();
        if (path.startsWith(Root)) path = path.mid(Root.size());
        calls.push_back((method + ' ' + path + ' ' + options).toStdString());
    }
    arg.endArray();
    return calls;
}
