// The cards as desktop notifications, where no card window can be shown:
// what each says, when it is replaced or withdrawn, and the eject action.
#include "notify/notice_cards.h"

#include "notify/fake/fake_notifier.h"
#include "overlay/card.h"
#include "overlay/ports.h"

#include <gtest/gtest.h>

namespace {

using namespace testports;
using Log = std::vector<std::string>;

class Notices : public ::testing::Test {
protected:
    notify::FakeNotifier server;
    std::vector<std::vector<std::string>> ejected;
    std::function<void(arb::Result)> finish;
    NoticeCards cards{server, [this](const std::vector<std::string>& v, auto done) {
                          ejected.push_back(v);
                          finish = std::move(done);
                      }};
};

TEST_F(Notices, SayWhatTheCardSaysWithThePortsPlaceAndTheEjectAction) {
    const PortState p = slowDisk(1, "left-front");
    cards.show(p, true, 4);
    ASSERT_EQ(server.open.size(), 1u);
    const notify::Notice& n = server.open.begin()->second;
    const CardFace face = Card::face(p, true, true, "");
    EXPECT_EQ(n.title, p.place() + ": " + face.title);
    ASSERT_TRUE(face.line && face.detail);
    EXPECT_EQ(n.lines, (std::vector<std::string>{*face.line, *face.detail}));
    EXPECT_EQ(n.actions, (std::vector<std::pair<std::string, std::string>>{
                             {"eject", T("Auswerfen", "Eject")}}));
    EXPECT_EQ(n.timeoutMs, 4000);

    // Nothing to eject, no action.
    cards.show(empty(2), true, 8);
    EXPECT_TRUE(server.open.at(2).actions.empty());
    EXPECT_EQ(server.open.at(2).timeoutMs, 8000);
}

TEST_F(Notices, AreReplacedWhenTheCardChangesAndWithdrawnWhenItFades) {
    cards.show(slowDisk(1), false);
    cards.show(slowDisk(1), false); // the same text: left alone
    cards.show(fastDisk(1), true);  // another text: in place of the first
    cards.show(empty(2), true);
    EXPECT_TRUE(cards.visible(1));
    cards.hide(1);
    EXPECT_FALSE(cards.visible(1));
    cards.hide(1);
    EXPECT_EQ(server.log,
              (Log{"show 1 " + slowDisk(1).place() + ": 480 Mb/s",
                   "show 1 " + fastDisk(1).place() + ": 10 Gb/s",
                   "show 2 " + empty(2).place() + ": " + Card::quietTitle(empty(2)), "close 1"}));
    // Gone by the server's timeout or the user's hand: no longer visible, and
    // the next show is a new notification.
    server.expire(2);
    EXPECT_FALSE(cards.visible(2));
    cards.show(empty(2), true);
    EXPECT_EQ(server.log.back(), "show 3 " + empty(2).place() + ": " + Card::quietTitle(empty(2)));
    EXPECT_FALSE(cards.card(empty(2)) || cards.edge(empty(2)) || cards.strip(empty(2)));
}

TEST_F(Notices, TheEjectActionEjectsThePortsVolumesAndSaysTheOutcome) {
    cards.show(fastDisk(1), true);
    cards.show(slowDisk(2), true);
    const std::uint32_t id = 2;
    server.pick(id, "something else");
    EXPECT_TRUE(ejected.empty());
    server.pick(id, "eject");
    ASSERT_EQ(ejected, (std::vector<std::vector<std::string>>{{"Backup", "Photos"}}));
    // While it runs: no second eject offered.
    EXPECT_EQ(server.open.at(id).lines.at(0), T("Wird ausgeworfen …", "Ejecting …"));
    EXPECT_TRUE(server.open.at(id).actions.empty());
    finish(arb::Result::Busy);
    EXPECT_EQ(server.open.at(id).lines.at(0),
              T("In Gebrauch, nicht ausgeworfen", "In use, not ejected"));
    EXPECT_EQ(server.open.at(id).actions.size(), 1u); // to try again
    server.pick(id, "eject");
    finish(arb::Result::Done);
    EXPECT_EQ(server.open.at(id).lines.at(0), Card::line(slowDisk(2), "ok"));
    EXPECT_TRUE(server.open.at(id).actions.empty());
    EXPECT_EQ(ejected.size(), 2u);
    EXPECT_EQ(server.open.at(1).lines.at(0), Card::line(fastDisk(1), "")); // untouched
}

TEST_F(Notices, WithoutAServerNothingIsVisible) {
    server.down = true;
    cards.show(slowDisk(1), true);
    EXPECT_FALSE(cards.visible(1));
    cards.hide(1);
    EXPECT_TRUE(server.log.empty());
}

} // namespace
