// A dock waiting for approval in the tray: the submenu's "Allow" and "Always
// allow", what the Delegate asks the approval service, polkit's refusal and
// a missing service as one alert each, and the port's card once approved.
// Against the fake service; tests/approve runs the same against boltd.
#include "app_fixture.h"
#include "approve/fake/fake_approval.h"
#include "tray/menu.h"

#include <QAction>
#include <QMenu>

namespace {

std::string T(const char* de, const char* en) {
    return german() ? de : en;
}

const std::string Uid = "c6030000-0070-740e-2387-a91e4c1c5207";

PortState dockPort(bool authorized) {
    PortState p(1, true, "u", "right-back", {"CIO"}, Cable{"40 Gb/s", 4e10, 100});
    Dock d{"Lenovo", "ThinkPad Thunderbolt 3 Dock", 2, 2e10};
    d.authorized = authorized;
    d.uid = Uid;
    p.dock = d;
    return p;
}

QMenu* submenu(QMenu* m, int index) {
    int i = 0;
    for (QAction* a : m->actions())
        if (a->menu() && i++ == index) return a->menu();
    return nullptr;
}

QAction* action(QMenu* m, const std::string& text) {
    for (QAction* a : m->actions())
        if (a->text().toStdString() == text) return a;
    return nullptr;
}

struct Approving : App {
    approve::FakeApproval service;

    void SetUp() override {
        // The service makes the kernel's authorized read 1: the next scan
        // sees the dock approved.
        service.approved = [this](const std::string&, approve::Mode) {
            scan.ports = {dockPort(true)};
        };
        launch({dockPort(false)});
        d->approvals(&service);
        cards.take();
    }
    QMenu* open() {
        d->menuNeedsUpdate();
        return submenu(d->menu(), 0);
    }
};

} // namespace

TEST(ApproveMenu, WaitingDockOffersAllowOrTheCommand) {
    const menu::PortEntry e = menu::entry(dockPort(false), true);
    ASSERT_TRUE(e.approve);
    EXPECT_EQ(e.approve->uid, Uid);
    EXPECT_EQ(e.approve->allow, T("Zulassen", "Allow"));
    EXPECT_EQ(e.approve->always, T("Immer zulassen", "Always allow"));
    EXPECT_FALSE(e.approve->instead);
    EXPECT_EQ(e.lines.back(), T("Wartet auf Freigabe", "Waiting for approval"));

    // Without the service: what to run instead, never a silent nothing.
    const menu::PortEntry without = menu::entry(dockPort(false), false);
    ASSERT_TRUE(without.approve && without.approve->instead);
    EXPECT_EQ(*without.approve->instead, T("Zum Zulassen ausführen: boltctl authorize ",
                                           "To allow it, run: boltctl authorize ") +
                                             Uid);

    EXPECT_FALSE(menu::entry(dockPort(true), true).approve);
}

// A unique id is shown, never run; one that is not a plain id is left out.
TEST(ApproveMenu, OddIdsAreNotRepeated) {
    EXPECT_EQ(approve::command("abc-123", approve::Mode::Always),
              "boltctl enroll --policy auto abc-123");
    EXPECT_EQ(approve::command("x; rm -rf ~", approve::Mode::Once), "boltctl authorize \u2026");
    EXPECT_EQ(approve::command("", approve::Mode::Once), "boltctl authorize \u2026");
}

TEST_F(Approving, AllowAsksTheServiceAndShowsTheApprovedCard) {
    QMenu* sub = open();
    ASSERT_TRUE(sub);
    QAction* allow = action(sub, T("Zulassen", "Allow"));
    ASSERT_TRUE(allow);
    EXPECT_TRUE(allow->isEnabled());
    allow->trigger();
    EXPECT_EQ(service.log(), std::vector<std::string>{"authorize " + Uid});
    EXPECT_TRUE(shows().empty()); // nothing until the service answers
    ASSERT_TRUE(service.deliverOne());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(shows(), std::vector<std::string>{"show 1 settled 4 passive"});
    EXPECT_TRUE(cards.last.at(1).dock->authorized);
    EXPECT_FALSE(cards.last.at(1).verdict());
    // The refreshed submenu has no "Allow" any more.
    EXPECT_FALSE(action(open(), T("Zulassen", "Allow")));
}

TEST_F(Approving, AlwaysAllowEnrolls) {
    action(open(), T("Immer zulassen", "Always allow"))->trigger();
    service.deliverOne();
    EXPECT_EQ(service.log(), std::vector<std::string>{"enroll " + Uid});
}

TEST_F(Approving, PolkitsRefusalIsOneAlert) {
    service.answer = approve::Result::Denied;
    action(open(), T("Zulassen", "Allow"))->trigger();
    service.deliverOne();
    EXPECT_EQ(alerts, std::vector<std::string>{T("Keine Berechtigung, dieses Gerät zuzulassen",
                                                 "Not allowed to approve this device")});
    EXPECT_TRUE(shows().empty());
    EXPECT_TRUE(action(open(), T("Zulassen", "Allow"))); // still waiting
}

TEST_F(Approving, WithoutTheServiceTheMenuSaysWhatToRun) {
    service.there = false;
    QMenu* sub = open();
    EXPECT_FALSE(action(sub, T("Zulassen", "Allow")));
    QAction* line = action(sub, menu::instead(Uid));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isEnabled());
    // A service that goes away between the menu and the click says the same.
    service.there = true;
    service.answer = approve::Result::Unavailable;
    action(open(), T("Zulassen", "Allow"))->trigger();
    service.deliverOne();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("boltctl authorize " + Uid), std::string::npos);
}
