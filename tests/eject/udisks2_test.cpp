// The udisks2 backend, driven by Eject::run, against a fake udisks2 on a
// private system bus: which calls reach the service, in which order, with
// which options, and the outcome.

#include "eject/eject.h"
#include "eject/udisks2/names.h"
#include "eject/udisks2/udisks2.h"
#include "fake_udisks2.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/case_name.h"

#include <optional>

namespace {

using Calls = std::vector<std::string>;
using Mounts = std::vector<reg::MountRecord>;

constexpr int ResultTimeoutMs = 20000; // safety net only

// Builds one expected trace line. call("Unmount", "block_devices/sdb1") gives "Unmount
// block_devices/sdb1 auth.no_user_interaction=True", so every expected call must carry exactly
// that option.
std::string call(const char* method, const char* object) {
    return std::string(method) + " " + object + " auth.no_user_interaction=True";
}

// Names that must travel untouched: spaces, quotes, a command substitution,
// a backslash, a newline, non-ASCII letters.
const QString Plain = QStringLiteral("STICK A");
const QString Odd = QStringLiteral("Ünïcode $(touch pwned) 'q' \"dq\" back\\slash\nline");

// The outcome of one run: the last result given to done, how many times done ran, whether it ran
// before run returned, and whether it ran on the application's main thread.
struct Outcome {
    std::optional<arb::Result> result;
    int calls = 0;
    bool beforeReturn = false; // done came inside run
    bool mainThread = true;
};

class Udisks2Eject : public ::testing::Test {
protected:
    // Each test gets its own bus and mock. If either fails to start, the test stops with the
    // reason.
    void SetUp() override {
        const QString error = fake.startBus();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const QString service = fake.startService();
        ASSERT_TRUE(service.isEmpty()) << service.toStdString();
    }

    // A USB stick that can be powered off: whole disk sdb, sdb1 and sdb2
    // mounted as Plain and Odd.
    void stick(QVariantMap drive = {}) {
        drive.insert(QStringLiteral("ConnectionBus"), QStringLiteral("usb"));
        drive.insert(QStringLiteral("Removable"), true);
        // ConnectionBus and Removable are always overwritten, but CanPowerOff defaults to true
        // only when the caller left it out. That lets a test build a stick that cannot be powered
        // off.
        if (!drive.contains(QStringLiteral("CanPowerOff")))
            drive.insert(QStringLiteral("CanPowerOff"), true);
        const QString d = fake.addDrive(QStringLiteral("Stick"), drive);
        fake.addBlock(QStringLiteral("sdb"), {{QStringLiteral("Drive"), d}});
        partition(QStringLiteral("sdb1"), d, QStringLiteral("/media/u/") + Plain);
        partition(QStringLiteral("sdb2"), d, QStringLiteral("/media/u/") + Odd);
    }

    void partition(const QString& name, const QString& drive, const QString& mountPoint) {
        fake.addBlock(name, {{QStringLiteral("Drive"), drive},
                             {QStringLiteral("Partition"), true},
                             {QStringLiteral("MountPoints"), QStringList{mountPoint}}});
        // mounts stands in for the system mount table the backend is given: device node and mount
        // point, recorded for each partition next to the block the mock knows.
        mounts.push_back({"/dev/" + name.toStdString(), mountPoint.toStdString()});
    }

    Outcome eject(const std::vector<QString>& volumes, QString address = {}) {
        // The snapshot lambda returns mounts as it is when called, so records pushed after stick()
        // are still seen. A non-empty address points the backend at a bus other than the
        // fixture's.
        arb::Udisks2 backend([this] { return mounts; },
                             address.isEmpty() ? fake.address() : address);
        std::vector<std::string> names;
        for (const QString& v : volumes)
            names.push_back(v.toStdString());

        Outcome o;
        // returned turns true only after run returns. So beforeReturn is true exactly when done
        // ran synchronously inside run.
        bool returned = false;
        QEventLoop loop;
        Eject::run(backend, names, [&](arb::Result r) {
            ++o.calls;
            o.result = r;
            o.beforeReturn = !returned;
            o.mainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            loop.quit();
        });
        returned = true;
        // The loop is entered only when no result has arrived yet. quit() before exec() has no
        // effect, so entering the loop after a synchronous done would just wait out the timer.
        if (!o.result) {
            QTimer::singleShot(ResultTimeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Anything still queued would be a second report.
        QCoreApplication::processEvents();
        return o;
    }

    FakeUdisks2 fake;
    Mounts mounts;
};

// Both partitions are named. Each is unmounted in block order, and only then is the whole drive
// powered off, with done coming later on the main thread.
TEST_F(Udisks2Eject, UnmountsEveryFilesystemThenPowersOff) {
    stick();
    const Outcome o = eject({Plain, Odd});
    EXPECT_EQ(o.result, arb::Result::Done);
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.beforeReturn);
    EXPECT_TRUE(o.mainThread);
    EXPECT_EQ(fake.trace(),
              (Calls{call("Unmount", "block_devices/sdb1"), call("Unmount", "block_devices/sdb2"),
                     call("PowerOff", "drives/Stick")}));
}

// Naming only sdb2's volume still unmounts sdb1 first and powers off the drive, because ejecting
// works on the whole drive.
TEST_F(Udisks2Eject, OneVolumeTakesTheWholeDriveAlong) {
    stick();
    EXPECT_EQ(eject({Odd}).result, arb::Result::Done);
    EXPECT_EQ(fake.trace(),
              (Calls{call("Unmount", "block_devices/sdb1"), call("Unmount", "block_devices/sdb2"),
                     call("PowerOff", "drives/Stick")}));
}

// A refusal anywhere fails the drive; nothing after it is tried.
struct Refusal {
    // One refused call, the mock object it is set on, the trace expected up to and including that
    // refusal, and the outcome the refusal must map to.
    const char* name;
    const char* object; // below /org/freedesktop/UDisks2/
    const char* method;
    const char* error; // empty: the filesystem is busy
    Calls calls;
    arb::Result result;
};

class Udisks2Refusal : public Udisks2Eject, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Udisks2Refusal, FailsTheDriveAndSaysHow) {
    const Refusal& r = GetParam();
    stick();
    const QString path = QStringLiteral("/org/freedesktop/UDisks2/") + QLatin1String(r.object);
    // An empty error string (first char is '\0') marks the block busy instead of failing a method.
    if (*r.error)
        fake.fail(path, QLatin1String(r.method), QLatin1String(r.error));
    else
        fake.setBusy(path);
    const Outcome o = eject({Plain});
    EXPECT_EQ(o.result, r.result);
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.beforeReturn);
    EXPECT_EQ(fake.trace(), r.calls);
}

// The mapping under test: a busy filesystem gives Busy, NotAuthorizedCanObtain or an unknown error
// name gives Failed, and ServiceUnknown gives Unavailable. In every row the trace stops at the
// refused call.
const Refusal refusals[] = {
    {"SecondFilesystemBusy",
     "block_devices/sdb2",
     "Unmount",
     "",
     {call("Unmount", "block_devices/sdb1"), call("Unmount", "block_devices/sdb2")},
     arb::Result::Busy},
    {"UnmountNeedsPassword",
     "block_devices/sdb1",
     "Unmount",
     udisks2::ErrorNotAuthorizedCanObtain,
     {call("Unmount", "block_devices/sdb1")},
     arb::Result::Failed},
    {"PowerOffNeedsPassword",
     "drives/Stick",
     "PowerOff",
     udisks2::ErrorNotAuthorizedCanObtain,
     {call("Unmount", "block_devices/sdb1"), call("Unmount", "block_devices/sdb2"),
      call("PowerOff", "drives/Stick")},
     arb::Result::Failed},
    {"UnknownError",
     "drives/Stick",
     "PowerOff",
     "org.example.Unheard.Of",
     {call("Unmount", "block_devices/sdb1"), call("Unmount", "block_devices/sdb2"),
      call("PowerOff", "drives/Stick")},
     arb::Result::Failed},
    // The service gone from the bus between the snapshot and the call.
    {"ServiceGoneAway",
     "block_devices/sdb1",
     "Unmount",
     "org.freedesktop.DBus.Error.ServiceUnknown",
     {call("Unmount", "block_devices/sdb1")},
     arb::Result::Unavailable},
};
INSTANTIATE_TEST_SUITE_P(Cases, Udisks2Refusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Udisks2Eject, ServiceDyingMidwayLeavesItUnavailable) {
    stick();
    // The mock's Fail receives the error name "crash". The expected outcome is Unavailable, not
    // the Failed that an unrecognised error name gives in the refusal table.
    fake.fail(FakeUdisks2::blockPath(QStringLiteral("sdb2")), QStringLiteral("Unmount"),
              QStringLiteral("crash"));
    const Outcome o = eject({Plain});
    EXPECT_EQ(o.result, arb::Result::Unavailable);
    EXPECT_EQ(o.calls, 1);
}

// Refused before any call: done(false) inside run, and the service never
// hears of it.
TEST_F(Udisks2Eject, InternalDrivesAreNeverTouched) {
    // A built-in disk as udisks2 shows it...
    const QString disk = fake.addDrive(QStringLiteral("VirtIO_Disk"), {});
    // HintSystem on the whole-disk block marks this drive as part of the system, even though
    // nothing else about it differs from a removable one.
    fake.addBlock(QStringLiteral("vda"),
                  {{QStringLiteral("Drive"), disk}, {QStringLiteral("HintSystem"), true}});
    partition(QStringLiteral("vda1"), disk, QStringLiteral("/media/u/Data"));
    // ...and a USB disk that a udev rule marks as part of the system.
    const QString pinned = fake.addDrive(QStringLiteral("Pinned"),
                                         {{QStringLiteral("ConnectionBus"), QStringLiteral("usb")},
                                          {QStringLiteral("CanPowerOff"), true}});
    fake.addBlock(QStringLiteral("sdc"),
                  {{QStringLiteral("Drive"), pinned}, {QStringLiteral("HintSystem"), true}});
    partition(QStringLiteral("sdc1"), pinned, QStringLiteral("/media/u/Pinned"));
    stick();

    // The second request pairs a removable volume with a system one. The whole request is refused
    // at once, so even the stick is not unmounted and the trace stays empty.
    for (const auto& volumes : std::vector<std::vector<QString>>{
             {QStringLiteral("Data")}, {Plain, QStringLiteral("Pinned")}}) {
        const Outcome o = eject(volumes);
        EXPECT_EQ(o.result, arb::Result::Failed);
        EXPECT_EQ(o.calls, 1);
        EXPECT_TRUE(o.beforeReturn);
    }
    EXPECT_EQ(fake.trace(), Calls{});
}

TEST_F(Udisks2Eject, UnknownVolumesAreRefusedAtOnce) {
    stick();
    // Mounted, but udisks2 knows no filesystem there.
    mounts.push_back({"/dev/sdz1", "/media/u/Foreign"});
    // The same name under two volume roots could be either disk.
    mounts.push_back({"/dev/sdy1", "/run/media/u/" + Plain.toStdString()});
    // Refused in turn: a name with no mount, a mount udisks2 has no filesystem for, a name found
    // under two volume roots, a path fragment, a relative path, and an empty list. Each is
    // answered inside run.
    for (const auto& names : std::vector<std::vector<QString>>{{QStringLiteral("Gone")},
                                                               {QStringLiteral("Foreign")},
                                                               {Plain},
                                                               {QStringLiteral("u")},
                                                               {QStringLiteral("../u/STICK A")},
                                                               {}}) {
        const Outcome o = eject(names);
        EXPECT_EQ(o.result, arb::Result::Failed);
        EXPECT_TRUE(o.beforeReturn);
    }
    EXPECT_EQ(fake.trace(), Calls{});
}

TEST_F(Udisks2Eject, LocksAnUnlockedContainerBeforePowerOff) {
    const QString d = fake.addDrive(QStringLiteral("Vault"),
                                    {{QStringLiteral("ConnectionBus"), QStringLiteral("usb")},
                                     {QStringLiteral("CanPowerOff"), true}});
    fake.addBlock(QStringLiteral("sdd"), {{QStringLiteral("Drive"), d}});
    // The partition is the LUKS container. Its path becomes the CryptoBackingDevice of the
    // cleartext block, which carries the mount point instead of a Drive.
    const QString luks =
        fake.addBlock(QStringLiteral("sdd1"), {{QStringLiteral("Drive"), d},
                                               {QStringLiteral("Partition"), true},
                                               {QStringLiteral("Encrypted"), true}});
    // The cleartext device has no drive; udisks2 marks it as a system device.
    const QString clear = QStringLiteral("dm_2d0");
    fake.addBlock(clear, {{QStringLiteral("CryptoBackingDevice"), luks},
                          {QStringLiteral("HintSystem"), true},
                          {QStringLiteral("MountPoints"), QStringList{"/media/u/Geheim"}}});
    mounts.push_back({"/dev/mapper/luks-1", "/media/u/Geheim"});

    // Expected order: unmount the cleartext block, lock its container, then power off the drive
    // that owns the container.
    EXPECT_EQ(eject({QStringLiteral("Geheim")}).result, arb::Result::Done);
    EXPECT_EQ(fake.trace(),
              (Calls{call("Unmount", "block_devices/dm_2d0"), call("Lock", "block_devices/sdd1"),
                     call("PowerOff", "drives/Vault")}));
}

// This drive has no CanPowerOff but is Ejectable, so the expected last step is Eject on the drive
// rather than PowerOff.
TEST_F(Udisks2Eject, EjectsWhatCannotBePoweredOff) {
    const QString reader =
        fake.addDrive(QStringLiteral("Card"), {{QStringLiteral("MediaRemovable"), true},
                                               {QStringLiteral("Removable"), true},
                                               {QStringLiteral("Ejectable"), true}});
    fake.addBlock(QStringLiteral("mmcblk0"), {{QStringLiteral("Drive"), reader}});
    partition(QStringLiteral("mmcblk0p1"), reader, QStringLiteral("/run/media/u/Card"));
    EXPECT_EQ(eject({QStringLiteral("Card")}).result, arb::Result::Done);
    EXPECT_EQ(fake.trace(),
              (Calls{call("Unmount", "block_devices/mmcblk0p1"), call("Eject", "drives/Card")}));
}

TEST_F(Udisks2Eject, UnmountedIsEnoughWithoutPowerOffOrEject) {
    // With CanPowerOff false and nothing marking the drive ejectable, unmounting both partitions
    // alone counts as Done.
    stick({{QStringLiteral("CanPowerOff"), false}});
    EXPECT_EQ(eject({Plain}).result, arb::Result::Done);
    EXPECT_EQ(fake.trace(), (Calls{call("Unmount", "block_devices/sdb1"),
                                   call("Unmount", "block_devices/sdb2")}));
}

TEST_F(Udisks2Eject, OneDriveFailingLeavesTheOtherEjected) {
    stick();
    const QString other = fake.addDrive(QStringLiteral("Other"),
                                        {{QStringLiteral("ConnectionBus"), QStringLiteral("usb")},
                                         {QStringLiteral("CanPowerOff"), true}});
    fake.addBlock(QStringLiteral("sde"), {{QStringLiteral("Drive"), other}});
    partition(QStringLiteral("sde1"), other, QStringLiteral("/media/u/Other"));
    fake.setBusy(FakeUdisks2::blockPath(QStringLiteral("sde1")));

    // The Other drive is busy while the stick succeeds, and the combined result is Busy, with done
    // still coming only once.
    const Outcome o = eject({QStringLiteral("Other"), Plain});
    EXPECT_EQ(o.result, arb::Result::Busy);
    EXPECT_EQ(o.calls, 1);
    // Order across drives is not fixed, so the test checks membership, the total of four calls,
    // and that sdb2's unmount comes before the stick's power-off.
    const Calls trace = fake.trace();
    // The drives run side by side; each keeps its own order.
    for (const auto& expected :
         {call("Unmount", "block_devices/sdb1"), call("Unmount", "block_devices/sdb2"),
          call("PowerOff", "drives/Stick"), call("Unmount", "block_devices/sde1")})
        EXPECT_NE(std::find(trace.begin(), trace.end(), expected), trace.end()) << expected;
    EXPECT_EQ(trace.size(), 4u);
    EXPECT_LT(std::find(trace.begin(), trace.end(), call("Unmount", "block_devices/sdb2")),
              std::find(trace.begin(), trace.end(), call("PowerOff", "drives/Stick")));
}

// Without the service or without a bus, the request is answered inside run:
// the disk service is unavailable (the card says so, not "In use").
TEST(Udisks2Absent, ServiceNotRunning) {
    FakeUdisks2 fake;
    // Only the bus is started. No mock owns the udisks2 name, so the backend must answer
    // Unavailable inside run.
    const QString error = fake.startBus();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    Mounts mounts{{"/dev/sdb1", "/media/u/STICK"}};
    arb::Udisks2 backend([&] { return mounts; }, fake.address());
    std::vector<arb::Result> results;
    Eject::run(backend, {"STICK"}, [&](arb::Result r) { results.push_back(r); });
    EXPECT_EQ(results, std::vector<arb::Result>{arb::Result::Unavailable});
}

TEST(Udisks2Absent, NoBus) {
    QTemporaryDir dir;
    arb::Udisks2 backend(
        [] {
            return Mounts{{"/dev/sdb1", "/media/u/STICK"}};
        },
        QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("none")));
    std::vector<arb::Result> results;
    Eject::run(backend, {"STICK"}, [&](arb::Result r) { results.push_back(r); });
    EXPECT_EQ(results, std::vector<arb::Result>{arb::Result::Unavailable});
}

} // namespace
