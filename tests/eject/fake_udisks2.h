#pragma once
// A private D-Bus system bus with a fake udisks2 on it (the python3-dbusmock
// template udisks2_mock.py), started for one test and stopped after it.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <string>
#include <vector>

class FakeUdisks2 {
public:
    FakeUdisks2() = default;
    ~FakeUdisks2() { stop(); }
    FakeUdisks2(const FakeUdisks2&) = delete;
    FakeUdisks2& operator=(const FakeUdisks2&) = delete;

    // Starts the bus; an empty text when it runs, else what went wrong.
    QString startBus();
    // Starts the fake udisks2 on the bus and waits until it owns its name.
    QString startService();
    void stop();

    const QString& address() const { return address_; }

    // Object paths below /org/freedesktop/UDisks2.
    static QString drivePath(const QString& name);
    static QString blockPath(const QString& name);

    QString addDrive(const QString& name, const QVariantMap& props);
    // props: Drive (path), HintSystem, CryptoBackingDevice (path), Partition,
    // Encrypted, MountPoints (QStringList: the block has a mounted filesystem).
    QString addBlock(const QString& name, const QVariantMap& props);
    void setBusy(const QString& path);
    void fail(const QString& path, const QString& method, const QString& error);
    // "Method object-path options" for every Unmount, Lock, PowerOff and
    // Eject that reached the service, in order; the path without
    // /org/freedesktop/UDisks2/.
    std::vector<std::string> trace();

private:
    QString mock(const QString& method, const QVariantList& args, QVariantList* out = nullptr);

    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess service_;
    QString address_;
    QString name_;
};
