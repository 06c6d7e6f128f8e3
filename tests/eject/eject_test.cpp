// Eject::run against the in-memory arbitration service: which disks are
// unmounted and ejected, the outcome, and when `done` comes.

#include "eject/eject.h"
#include "eject/fake/fake_arbitration.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace {

using arb::FakeArbitration;
using Log = std::vector<std::string>;

struct Case {
    const char* name;
    std::vector<std::string> volumes;
    bool refused; // done(false) before run returns, nothing started
    bool result;
    Log log; // after every completion has been delivered
};

// Three external disks and the internal one:
//   sdb: "Backup", "Photos"   sdc: "Stick"   sdd: "Jammed" (refuses to unmount)
//   sde: "Stuck" (refuses to eject)   sda (internal): "Home"
void machine(FakeArbitration& a) {
    a.addDisk("drv-b", {"sdb"});
    a.addDisk("drv-c", {"sdc"});
    a.addDisk("drv-d", {"sdd", false, false, true});
    a.addDisk("drv-e", {"sde", false, true, false});
    a.addDisk("drv-a", {"sda", true});
    a.addDisk("drv-x", {"", false}); // a disk without a device name
    a.mount("Backup", "drv-b");
    a.mount("Photos", "drv-b");
    a.mount("Stick", "drv-c");
    a.mount("Jammed", "drv-d");
    a.mount("Stuck", "drv-e");
    a.mount("Home", "drv-a");
    a.mount("Nameless", "drv-x");
}

const Case cases[] = {
    {"TwoVolumesOneDisk", {"Backup", "Photos"}, false, true, {"unmount sdb", "eject sdb"}},
    {"SameNameTwice", {"Stick", "Stick"}, false, true, {"unmount sdc", "eject sdc"}},
    {"TwoDisks",
     {"Stick", "Backup"},
     false,
     true,
     {"unmount sdb", "unmount sdc", "eject sdb", "eject sdc"}},
    {"SecondDiskRefusesUnmount",
     {"Backup", "Jammed"},
     false,
     false,
     {"unmount sdb", "unmount sdd", "eject sdb"}},
    {"SecondDiskRefusesEject",
     {"Backup", "Stuck"},
     false,
     false,
     {"unmount sdb", "unmount sde", "eject sdb", "eject sde"}},
    {"SecondNameVanished", {"Backup", "Gone"}, true, false, {}},
    {"InternalAmongExternal", {"Backup", "Home", "Stick"}, true, false, {}},
    {"InternalAlone", {"Home"}, true, false, {}},
    {"NoDeviceName", {"Nameless"}, true, false, {}},
    {"EmptyList", {}, true, false, {}},
    {"EmptyName", {""}, true, false, {}},
};

class EjectRun : public ::testing::TestWithParam<Case> {};

TEST_P(EjectRun, UnmountsEjectsAndReportsOnce) {
    const Case& c = GetParam();
    FakeArbitration a;
    machine(a);
    int calls = 0;
    bool result = !c.result;
    bool sessionOpenAtDone = true;
    Eject::run(a, c.volumes, [&](bool ok) {
        ++calls;
        result = ok;
        sessionOpenAtDone = a.liveSessions() > 0;
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    });

    if (c.refused) {
        EXPECT_EQ(calls, 1) << "a refusal is reported before run returns";
        EXPECT_FALSE(result);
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
    Eject::run(a, {"Backup", "Stick"}, [&](bool) { ++calls; });
    // unmount sdb, unmount sdc, then eject sdb: sdc's eject is still out.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(a.deliverOne());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(a.pending(), 1u);
    a.deliverOne();
    EXPECT_EQ(calls, 1);
}

TEST(Eject, NoServiceIsRefusedAtOnce) {
    FakeArbitration a;
    machine(a);
    a.fail();
    std::vector<bool> results;
    Eject::run(a, {"Stick"}, [&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(a.log().empty());
}

TEST(Eject, EachCallHasItsOwnSession) {
    FakeArbitration a;
    machine(a);
    std::vector<bool> results;
    Eject::run(a, {"Stick"}, [&](bool ok) { results.push_back(ok); });
    Eject::run(a, {"Jammed"}, [&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(a.liveSessions(), 2);
    a.deliverAll();
    EXPECT_EQ(results, (std::vector<bool>{false, true})); // sdd fails first: it has no eject
    EXPECT_EQ(a.sessionsOpened(), 2);
    EXPECT_EQ(a.liveSessions(), 0);
}

TEST(Eject, FnRunsOnTheGivenService) {
    auto a = std::make_shared<FakeArbitration>();
    machine(*a);
    EjectFn eject = Eject::fn(a);
    std::vector<bool> results;
    eject({"Backup"}, [&](bool ok) { results.push_back(ok); });
    a->deliverAll();
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(a->log(), (Log{"unmount sdb", "eject sdb"}));
}

} // namespace
