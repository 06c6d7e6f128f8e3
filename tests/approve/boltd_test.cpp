// "Allow" against the real boltd, as tests/approve/boltd.py sets it up:
// boltd on a private system bus over a umockdev tree that holds one dock
// waiting for approval in a domain of security "user", and polkit stood in
// for by python-dbusmock's polkitd template. The script runs this binary
// once per stage (PLUGSCOPE_BOLT_STAGE); each test runs only in its stage
// and skips otherwise, so a plain run of the binary skips them all.
#include "approve/bolt/bolt.h"
#include "tray/app_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

constexpr int AnswerTimeoutMs = 20000; // safety net only

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool inStage(const char* stage) {
    return env("PLUGSCOPE_BOLT_STAGE") == stage;
}

// The dock as the kernel shows it now: approved once the kernel's
// authorized (the umockdev tree's file, written by boltd) reads non-zero.
PortState dockNow() {
    std::ifstream in(env("PLUGSCOPE_BOLT_AUTHORIZED"));
    std::string auth;
    in >> auth;
    PortState p(1, true, "u", "right-back", {"CIO"}, Cable{"40 Gb/s", 4e10, 100});
    Dock d{"Lenovo", "ThinkPad Thunderbolt 3 Dock", 2, 2e10};
    d.authorized = !auth.empty() && auth != "0";
    d.uid = env("PLUGSCOPE_BOLT_UID");
    p.dock = d;
    return p;
}

void until(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    tick.start(20);
    QTimer::singleShot(AnswerTimeoutMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
}

approve::Result ask(approve::Approval& a, const std::string& uid, approve::Mode mode) {
    std::optional<approve::Result> r;
    a.authorize(uid, mode, [&](approve::Result got) { r = got; });
    until([&] { return r.has_value(); });
    return r.value_or(approve::Result::Failed);
}

QAction* allowAction(Delegate& d) {
    d.menuNeedsUpdate();
    for (QAction* a : d.menu()->actions())
        if (a->menu())
            for (QAction* item : a->menu()->actions())
                if (item->text().toStdString() == (german() ? "Zulassen" : "Allow")) return item;
    return nullptr;
}

struct Boltd : App {
    approve::Bolt bolt; // the system bus of $DBUS_SYSTEM_BUS_ADDRESS
    void SetUp() override {
        if (env("PLUGSCOPE_BOLT_STAGE").empty()) GTEST_SKIP() << "run by tests/approve/boltd.py";
        // Every scan reads the dock afresh.
        d = std::make_unique<Delegate>([] { return std::vector<PortState>{dockNow()}; }, cards,
                                       clock, pointer, changes, loginItem,
                                       [this](const std::string& s) { alerts.push_back(s); });
        d->applicationDidFinishLaunching();
        d->approvals(&bolt);
        cards.take();
    }
};

} // namespace

// polkit says no: one clear alert, the dock still waits.
TEST_F(Boltd, Denied) {
    if (!inStage("denied")) GTEST_SKIP();
    ASSERT_TRUE(bolt.available());
    QAction* allow = allowAction(*d);
    ASSERT_TRUE(allow);
    allow->trigger();
    until([&] { return !alerts.empty(); });
    EXPECT_EQ(alerts,
              std::vector<std::string>{german() ? "Keine Berechtigung, dieses Gerät zuzulassen"
                                                : "Not allowed to approve this device"});
    EXPECT_FALSE(dockNow().dock->authorized);
    EXPECT_TRUE(shows().empty());
}

// polkit says yes: boltd writes the kernel's authorized, and the port's
// card shows the dock approved, without the verdict.
TEST_F(Boltd, Allowed) {
    if (!inStage("allowed")) GTEST_SKIP();
    QAction* allow = allowAction(*d);
    ASSERT_TRUE(allow);
    allow->trigger();
    until([&] { return !cards.last.empty() || !alerts.empty(); });
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_EQ(cards.last.count(1), 1u);
    EXPECT_TRUE(cards.last.at(1).dock->authorized);
    EXPECT_FALSE(cards.last.at(1).verdict());
    EXPECT_EQ(shows(), std::vector<std::string>{"show 1 settled 4 passive"});
}

// A device boltd does not know fails; it is no refusal.
TEST_F(Boltd, UnknownDevice) {
    if (!inStage("allowed")) GTEST_SKIP();
    EXPECT_EQ(ask(bolt, "00000000-0000-0000-0000-000000000000", approve::Mode::Once),
              approve::Result::Failed);
}

// "Always allow": enrolled with policy auto.
TEST_F(Boltd, Enrolled) {
    if (!inStage("enroll")) GTEST_SKIP();
    EXPECT_EQ(ask(bolt, env("PLUGSCOPE_BOLT_UID"), approve::Mode::Always), approve::Result::Done);
}

// boltd gone (and nothing on this bus can start it).
TEST_F(Boltd, Gone) {
    if (!inStage("gone")) GTEST_SKIP();
    EXPECT_FALSE(bolt.available());
    EXPECT_EQ(ask(bolt, env("PLUGSCOPE_BOLT_UID"), approve::Mode::Once),
              approve::Result::Unavailable);
}
