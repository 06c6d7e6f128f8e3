#include "eject/udisks2/udisks2.h"

#include "eject/udisks2/names.h"
#include "hardware/mount_paths.h"

#include <QByteArrayList>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QVariantMap>

#include <set>
#include <string>

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;
Q_DECLARE_METATYPE(InterfaceMap)
Q_DECLARE_METATYPE(ManagedObjects)

namespace arb {

namespace {

using namespace udisks2;

// One block device as udisks2 describes it.
struct BlockObj {
    QByteArray device;          // "/dev/sdb1"
    QString drive = NoObject;   // its Drive, "/" for none
    QString backing = NoObject; // the encrypted block behind a LUKS cleartext
    bool hintSystem = true;     // udisks2's own default when unknown
    bool partition = false;
    bool filesystem = false;
    QByteArrayList mountPoints;
    bool encrypted = false;
};

struct DriveObj {
    bool removable = false;
    bool mediaRemovable = false;
    bool canPowerOff = false;
    bool ejectable = false;
    QString bus;
};

struct Snapshot {
    QMap<QString, BlockObj> blocks; // by object path, so every walk has one order
    QMap<QString, DriveObj> drives;
};

Result resultOf(const QString& error) {
    if (error == QLatin1String(ErrorDeviceBusy)) return Result::Busy;
    for (const char* gone : ServiceGone)
        if (error == QLatin1String(gone)) return Result::Unavailable;
    return Result::Failed;
}

QByteArray stripNul(QByteArray b) {
    while (b.endsWith('\0'))
        b.chop(1);
    return b;
}

// Values of another type than udisks2 documents read as `fallback`.
bool flag(const QVariantMap& props, const char* key, bool fallback) {
    const QVariant v = props.value(QLatin1String(key));
    return v.metaType().id() == QMetaType::Bool ? v.toBool() : fallback;
}

QString objectPath(const QVariantMap& props, const char* key) {
    const QVariant v = props.value(QLatin1String(key));
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return QString::fromLatin1(NoObject);
}

QString text(const QVariantMap& props, const char* key) {
    const QVariant v = props.value(QLatin1String(key));
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

QByteArray bytes(const QVariantMap& props, const char* key) {
    const QVariant v = props.value(QLatin1String(key));
    return v.metaType().id() == QMetaType::QByteArray ? stripNul(v.toByteArray()) : QByteArray();
}

QByteArrayList byteLists(const QVariantMap& props, const char* key) {
    QByteArrayList out;
    const QVariant v = props.value(QLatin1String(key));
    if (v.metaType() != QMetaType::fromType<QDBusArgument>()) return out;
    const auto arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("aay")) return out;
    for (const QByteArray& b : qdbus_cast<QByteArrayList>(arg))
        out.push_back(stripNul(b));
    return out;
}

Snapshot parse(const ManagedObjects& objects) {
    Snapshot s;
    for (auto o = objects.cbegin(); o != objects.cend(); ++o) {
        const QString path = o.key().path();
        const InterfaceMap& ifaces = o.value();
        if (ifaces.contains(QLatin1String(Drive))) {
            const QVariantMap& p = ifaces[QLatin1String(Drive)];
            s.drives.insert(path,
                            DriveObj{flag(p, Removable, false), flag(p, MediaRemovable, false),
                                     flag(p, CanPowerOff, false), flag(p, Ejectable, false),
                                     text(p, ConnectionBus)});
        }
        if (ifaces.contains(QLatin1String(Block))) {
            const QVariantMap& p = ifaces[QLatin1String(Block)];
            BlockObj b;
            b.device = bytes(p, Device);
            b.drive = objectPath(p, DriveProp);
            b.backing = objectPath(p, CryptoBackingDevice);
            b.hintSystem = flag(p, HintSystem, true);
            b.partition = ifaces.contains(QLatin1String(Partition));
            b.filesystem = ifaces.contains(QLatin1String(Filesystem));
            if (b.filesystem)
                b.mountPoints = byteLists(ifaces[QLatin1String(Filesystem)], MountPoints);
            b.encrypted = ifaces.contains(QLatin1String(Encrypted));
            s.blocks.insert(path, b);
        }
    }
    return s;
}

class Udisks2Session : public Session {
public:
    Udisks2Session(QDBusConnection bus, Snapshot s, std::vector<reg::MountRecord> mounts)
        : bus_(std::move(bus)), s_(std::move(s)), mounts_(std::move(mounts)), ctx_(new QObject) {}

    ~Udisks2Session() override {
        // The session may end inside a reply handler of one of ctx_'s watchers:
        // cut the remaining handlers off now, free the watchers later.
        for (QObject* w : ctx_->children())
            QObject::disconnect(w, nullptr, ctx_, nullptr);
        ctx_->deleteLater();
    }

    std::optional<Disk> disk(std::string_view volume) override {
        // Only an exact name among the volume mount points: the name is never
        // made into a path. A name mounted at two places is ambiguous.
        std::set<std::string> points;
        for (const auto& m : mounts_)
            if (Hardware::isVolumePath(m.on) && Hardware::lastComponent(m.on) == volume &&
                !volume.empty())
                points.insert(m.on);
        if (points.size() != 1) return std::nullopt;
        const QByteArray on = QByteArray::fromStdString(*points.begin());

        const BlockObj* mounted = nullptr;
        for (const BlockObj& b : s_.blocks)
            if (b.filesystem && b.mountPoints.contains(on)) {
                mounted = &b;
                break;
            }
        if (!mounted) return std::nullopt;

        // An unlocked LUKS volume has no drive of its own; its encrypted block has.
        const BlockObj* carrier = mounted;
        if (carrier->drive == QLatin1String(NoObject) &&
            carrier->backing != QLatin1String(NoObject)) {
            auto backing = s_.blocks.constFind(carrier->backing);
            if (backing == s_.blocks.cend()) return std::nullopt;
            carrier = &*backing;
        }
        const QString drive = carrier->drive;
        if (drive == QLatin1String(NoObject) || !s_.drives.contains(drive)) return std::nullopt;

        return Disk{drive.toStdString(), wholeName(drive).toStdString(),
                    carrier->hintSystem || internal(drive)};
    }

    void unmount(const Disk& d, std::function<void(Result)> done) override {
        const QString drive = QString::fromStdString(d.id);
        auto steps = std::make_shared<std::vector<Step>>();
        for (auto b = s_.blocks.cbegin(); b != s_.blocks.cend(); ++b)
            if (b->filesystem && !b->mountPoints.isEmpty() && onDrive(*b, drive))
                steps->push_back({b.key(), Filesystem, Unmount});
        // Containers are locked only once their filesystems are unmounted.
        for (auto b = s_.blocks.cbegin(); b != s_.blocks.cend(); ++b)
            if (b->encrypted && b->drive == drive && unlocked(b.key()))
                steps->push_back({b.key(), Encrypted, Lock});
        if (steps->empty()) return later(std::move(done), Result::Done);
        next(std::move(steps), 0, std::move(done));
    }

    void eject(const Disk& d, std::function<void(Result)> done) override {
        const QString drive = QString::fromStdString(d.id);
        auto it = s_.drives.constFind(drive);
        if (it == s_.drives.cend()) return later(std::move(done), Result::Failed);
        if (it->canPowerOff) return call({drive, Drive, PowerOff}, std::move(done));
        if (it->ejectable) return call({drive, Drive, Eject}, std::move(done));
        // Nothing to power off or eject: unmounted is as safe as it gets.
        later(std::move(done), Result::Done);
    }

private:
    struct Step {
        QString path;
        const char* iface;
        const char* method;
    };

    // Runs steps[i..] one after another, stopping at the first failure.
    void next(std::shared_ptr<std::vector<Step>> steps, std::size_t i,
              std::function<void(Result)> done) {
        const Step step = (*steps)[i];
        call(step, [this, steps, i, done = std::move(done)](Result r) {
            if (r != Result::Done || i + 1 == steps->size()) return done(r);
            next(steps, i + 1, done);
        });
    }

    // One asynchronous method call; `then` gets how it ended: busy for
    // udisks2's DeviceBusy, unavailable when the bus or the service is gone
    // (udisks2 stopped, the bus restarted), failed for every other error.
    void call(const Step& step, std::function<void(Result)> then) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(QLatin1String(Service), step.path,
                                           QLatin1String(step.iface), QLatin1String(step.method));
        m << QVariantMap{{QLatin1String(NoUserInteraction), true}};
        auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(m, NoTimeout), ctx_);
        QObject::connect(w, &QDBusPendingCallWatcher::finished, ctx_, [w, then = std::move(then)] {
            w->deleteLater();
            if (!w->isError() && w->reply().type() == QDBusMessage::ReplyMessage)
                return then(Result::Done);
            then(resultOf(w->error().name()));
        });
    }

    // Delivers a result that needs no call from the event loop, like a reply.
    void later(std::function<void(Result)> done, Result r) {
        QMetaObject::invokeMethod(
            ctx_, [done = std::move(done), r] { done(r); }, Qt::QueuedConnection);
    }

    // A block of the drive: on it directly, or the cleartext of one that is.
    bool onDrive(const BlockObj& b, const QString& drive) const {
        if (b.drive == drive) return true;
        if (b.drive != QLatin1String(NoObject) || b.backing == QLatin1String(NoObject))
            return false;
        auto backing = s_.blocks.constFind(b.backing);
        return backing != s_.blocks.cend() && backing->drive == drive;
    }

    bool unlocked(const QString& encrypted) const {
        for (const BlockObj& b : s_.blocks)
            if (b.backing == encrypted) return true;
        return false;
    }

    // udisks2 flags the blocks it counts as built in (HintSystem); a
    // drive that is neither removable nor on USB is built in.
    bool internal(const QString& drive) const {
        for (const BlockObj& b : s_.blocks)
            if (b.drive == drive && b.hintSystem) return true;
        const DriveObj& d = s_.drives[drive];
        return !(d.removable || d.mediaRemovable || d.bus == QLatin1String(BusUsb));
    }

    // The kernel name of the drive's whole-disk block device ("sdb").
    QString wholeName(const QString& drive) const {
        for (const BlockObj& b : s_.blocks)
            if (b.drive == drive && !b.partition && !b.device.isEmpty()) {
                const QByteArray& dev = b.device;
                return QString::fromUtf8(dev.mid(dev.lastIndexOf('/') + 1));
            }
        return {};
    }

    QDBusConnection bus_;
    Snapshot s_;
    std::vector<reg::MountRecord> mounts_;
    QObject* ctx_; // parent of the watchers; lives on the session's thread
};

} // namespace

Udisks2::Udisks2(MountTable mounts, const QString& address)
    : mounts_(std::move(mounts)), bus_(address, QStringLiteral("udisks2")) {
    // Before any connect or call: QtDBus 6.4 silently fails to connect slots
    // that take a QDBusObjectPath unless it has been registered (QTBUG-108822).
    qRegisterMetaType<QDBusObjectPath>();
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
}

Udisks2::~Udisks2() = default;

std::unique_ptr<Session> Udisks2::session() {
    auto bus = bus_.connection();
    if (!bus) return nullptr;
    // Only a running udisks2: a bus that would start it on demand must not
    // keep the caller waiting.
    QDBusConnectionInterface* daemon = bus->interface();
    if (!daemon) return nullptr;
    const QDBusReply<bool> running = daemon->isServiceRegistered(QLatin1String(Service));
    if (!running.isValid() || !running.value()) return nullptr;

    const QDBusMessage m = QDBusMessage::createMethodCall(
        QLatin1String(Service), QLatin1String(ManagerPath), QLatin1String(ObjectManager),
        QLatin1String(GetManagedObjects));
    const QDBusMessage reply = bus->call(m, QDBus::Block, SnapshotTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return nullptr;
    const QVariant arg = reply.arguments().first();
    if (arg.metaType() != QMetaType::fromType<QDBusArgument>()) return nullptr;
    const auto objects = arg.value<QDBusArgument>();
    if (objects.currentSignature() != QLatin1String("a{oa{sa{sv}}}")) return nullptr;

    return std::make_unique<Udisks2Session>(*bus, parse(qdbus_cast<ManagedObjects>(objects)),
                                            mounts_ ? mounts_() : std::vector<reg::MountRecord>{});
}

} // namespace arb
