// Eject::run against the in-memory arbitration service: which disks are
// unmounted and ejected, the outcome, and when `done` comes.

#include "eject/eject.h"
#include "eject/fake/fake_arbitration.h"

#include <QCoreApplication>
#include <QThread>

#include <optional>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace {

using arb::FakeArbitration;
using arb::Result;
using Log = std::vector<std::string>;

struct Case {
    const char* name;
    std::vector<std::string> volumes;
    bool refused; // done before run returns, nothing started
    Result result;
    Log log; // after every completion has been delivered
};

// Four external disks and the internal one:
//   sdb: "Backup", "Photos"   sdc: "Stick"   sdd: "Jammed" (busy, will not unmount)
//   sde: "Stuck" (refuses to eject)   sdf: "Orphan" (the service goes away on eject)
//   sda (internal): "Home"
void machine(FakeArbitration& a) {
    a.addDisk("drv-b", {"sdb"});
    a.addDisk("drv-c", {"sdc"});
    a.addDisk("drv-d", {"sdd", false, Result::Busy, Result::Done});
    a.addDisk("drv-e", {"sde", false, Result::Done, Result::Failed});
    a.addDisk("drv-f", {"sdf", false, Result::Done, Result::Unavailable});
    a.addDisk("drv-a", {"sda", true});
    a.addDisk("drv-x", {"", false}); // a disk without a device name
    a.mount("Backup", "drv-b");
    a.mount("Photos", "drv-b");
    a.mount("Stick", "drv-c");
    a.mount("Jammed", "drv-d");
    a.mount("Stuck", "drv-e");
    a.mount("Orphan", "drv-f");
    a.mount("Home", "drv-a");
    a.mount("Nameless", "drv-x");
}

const Case cases[] = {
    {"TwoVolumesOneDisk", {"Backup", "Photos"}, false, Result::Done, {"unmount sdb", "eject sdb"}},
    {"SameNameTwice", {"Stick", "Stick"}, false, Result::Done, {"unmount sdc", "eject sdc"}},
    {"TwoDisks",
     {"Stick", "Backup"},
     false,
     Result::Done,
     {"unmount sdb", "unmount sdc", "eject sdb", "eject sdc"}},
    {"SecondDiskBusy",
     {"Backup", "Jammed"},
     false,
     Result::Busy,
     {"unmount sdb", "unmount sdd", "eject sdb"}},
    {"SecondDiskRefusesEject",
     {"Backup", "Stuck"},
     false,
     Result::Failed,
     {"unmount sdb", "unmount sde", "eject sdb", "eject sde"}},
    // Of two failures the weightier one is told: a service gone beats a busy disk.
    {"ServiceGoneAndBusy",
     {"Jammed", "Orphan"},
     false,
     Result::Unavailable,
     {"unmount sdd", "unmount sdf", "eject sdf"}},
    {"SecondNameVanished", {"Backup", "Gone"}, true, Result::Failed, {}},
    {"InternalAmongExternal", {"Backup", "Home", "Stick"}, true, Result::Failed, {}},
    {"InternalAlone", {"Home"}, true, Result::Failed, {}},
    {"NoDeviceName", {"Nameless"}, true, Result::Failed, {}},
    {"EmptyList", {}, true, Result::Failed, {}},
    {"EmptyName", {""}, true, Result::Failed, {}},
};

class EjectRun : public ::testing::TestWithParam<Case> {};

TEST_P(EjectRun, UnmountsEjectsAndReportsOnce) {
    const Case& c = GetParam();
    FakeArbitration a;
    machine(a);
    int calls = 0;
    std::optional<Result> result;
    bool sessionOpenAtDone = true;
    Eject::run(a, c.volumes, [&](Result r) {
        ++calls;
        result = r;
        sessionOpenAtDone = a.liveSessions() > 0;
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    });

    if (c.refused) {
        EXPECT_EQ(calls, 1) << "a refusal is reported before run returns";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(a.pending(), 0u);
    } else {
        EXPECT_EQ(calls, 0) << "the outcome of started work arrives later";
        EXPECT_GT(a.pending(), 0u);
    }
    a.deliverAll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(a.log(), c.log);
    EXPECT_FALSE(sessionOpenAtDone) << "the session ends before done";
    EXPECT_EQ(a.liveSessions(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EjectRun, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Eject, DoneWaitsForTheLastDisk) {
    FakeArbitration a;
    machine(a);
    int calls = 0;
    Eject::run(a, {"Backup", "Stick"}, [&](Result) { ++calls; });
    // unmount sdb, unmount sdc, then eject sdb: sdc's eject is still out.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(a.deliverOne());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(a.pending(), 1u);
    a.deliverOne();
    EXPECT_EQ(calls, 1);
}

TEST(Eject, NoServiceIsUnavailableAtOnce) {
    FakeArbitration a;
    machine(a);
    a.fail();
    std::vector<Result> results;
    Eject::run(a, {"Stick"}, [&](Result r) { results.push_back(r); });
    EXPECT_EQ(results, std::vector<Result>{Result::Unavailable});
    EXPECT_TRUE(a.log().empty());
}

TEST(Eject, EachCallHasItsOwnSession) {
    FakeArbitration a;
    machine(a);
    std::vector<Result> results;
    Eject::run(a, {"Stick"}, [&](Result r) { results.push_back(r); });
    Eject::run(a, {"Jammed"}, [&](Result r) { results.push_back(r); });
    EXPECT_EQ(a.liveSessions(), 2);
    a.deliverAll();
    // sdd answers first: it never gets to an eject.
    EXPECT_EQ(results, (std::vector<Result>{Result::Busy, Result::Done}));
    EXPECT_EQ(a.sessionsOpened(), 2);
    EXPECT_EQ(a.liveSessions(), 0);
}

TEST(Eject, FnRunsOnTheGivenService) {
    auto a = std::make_shared<FakeArbitration>();
    machine(*a);
    EjectFn eject = Eject::fn(a);
    std::vector<Result> results;
    eject({"Backup"}, [&](Result r) { results.push_back(r); });
    a->deliverAll();
    EXPECT_EQ(results, std::vector<Result>{Result::Done});
    EXPECT_EQ(a->log(), (Log{"unmount sdb", "eject sdb"}));
}

} // namespace
