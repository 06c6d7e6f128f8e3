/*
 * Approves devices through boltd over D-Bus. `available` checks whether the service name is owned,
 * then whether the bus can activate it. `authorize` sends Manager.EnrollDevice for Always, or for
 * Once it sends DeviceByUid and then Device.Authorize on the returned path. Every request goes
 * through `call`, which sends asynchronously and maps the reply or the error name to a Result. A
 * missing bus is reported through a queued invocation, so a completion never runs inside
 * `authorize` itself.
 */
#include "approve/bolt/bolt.h"

#include "approve/bolt/names.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QMetaObject>

namespace approve {

namespace {

using namespace bolt;

// Names in Refused give Denied and names in ServiceGone give Unavailable; any other name, an empty
// one included, gives Failed.
Result resultOf(const QString& error) {
    for (const char* refused : Refused)
        if (error == QLatin1String(refused)) return Result::Denied;
    for (const char* gone : ServiceGone)
        if (error == QLatin1String(gone)) return Result::Unavailable;
    return Result::Failed;
}

} // namespace

Bolt::Bolt(const QString& address)
    : bus_(address, QStringLiteral("bolt")), ctx_(std::make_unique<QObject>()) {
    // Registered so a reply argument can carry the QDBusObjectPath meta type that `authorize`'s
    // shape check compares against.
    qRegisterMetaType<QDBusObjectPath>();
}

Bolt::~Bolt() {
    ctx_.reset(); // pending replies are dropped with their watchers
}

bool Bolt::available() {
    auto bus = bus_.connection();
    if (!bus) return false;
    QDBusConnectionInterface* daemon = bus->interface();
    if (!daemon) return false;
    const QString name = QLatin1String(Service);
    const QDBusReply<bool> running = daemon->isServiceRegistered(name);
    // An invalid reply counts as not running, and the activatable names are tried next.
    if (running.isValid() && running.value()) return true;
    const QDBusReply<QStringList> startable =
        bus->call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("ListActivatableNames")),
                  QDBus::Block, LookTimeoutMs);
    return startable.isValid() && startable.value().contains(name);
}

void Bolt::call(const QString& path, const char* iface, const char* method,
                const QVariantList& args, std::function<void(Result, const QDBusMessage&)> then) {
    auto bus = bus_.connection();
    if (!bus) {
        // Queued on ctx_, so the completion arrives later from the event loop; it is not run if
        // ctx_ is destroyed first.
        QMetaObject::invokeMethod(
            ctx_.get(), [then = std::move(then)] { then(Result::Unavailable, {}); },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(Service), path,
                                                    QLatin1String(iface), QLatin1String(method));
    m.setArguments(args);
    // polkit may ask the user for a password through the desktop's agent.
    m.setInteractiveAuthorizationAllowed(true);
    // asyncCall returns at once, and the result arrives through the watcher's finished signal.
    auto* w = new QDBusPendingCallWatcher(bus->asyncCall(m, NoTimeout), ctx_.get());
    QObject::connect(w, &QDBusPendingCallWatcher::finished, ctx_.get(),
                     [w, then = std::move(then)] {
                         // deleteLater defers the deletion to the event loop, so w stays usable
                         // for the rest of this lambda.
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         // Done needs both no error and an actual method reply; everything else is
                         // classified by the error name.
                         if (!w->isError() && reply.type() == QDBusMessage::ReplyMessage)
                             return then(Result::Done, reply);
                         then(resultOf(w->error().name()), reply);
                     });
}

void Bolt::authorize(const std::string& uid, Mode mode, std::function<void(Result)> done) {
    const QString id = QString::fromStdString(uid);
    if (mode == Mode::Always) {
        call(QLatin1String(ManagerPath), Manager, EnrollDevice,
             {id, QLatin1String(PolicyAuto), QLatin1String(NoFlags)},
             [done = std::move(done)](Result r, const QDBusMessage&) { done(r); });
        return;
    }
    // Once: the device's object first, then its Authorize.
    call(QLatin1String(ManagerPath), Manager, DeviceByUid, {id},
         [this, done = std::move(done)](Result r, const QDBusMessage& reply) mutable {
             if (r != Result::Done) return done(r);
             const QVariantList out = reply.arguments();
             // Exactly one object-path argument is expected; any other reply shape is Failed even
             // though the call itself succeeded.
             if (out.size() != 1 ||
                 out.first().metaType() != QMetaType::fromType<QDBusObjectPath>())
                 return done(Result::Failed);
             // The second call's result is the final one: Done from DeviceByUid followed by Denied
             // here reports Denied.
             call(out.first().value<QDBusObjectPath>().path(), Device, Authorize,
                  {QLatin1String(NoFlags)},
                  [done = std::move(done)](Result r2, const QDBusMessage&) { done(r2); });
         });
}

} // namespace approve
