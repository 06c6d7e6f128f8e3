// Each port's connection history on a fake clock: when a port keeps
// dropping, and when it stops saying so.

#include "changes/history.h"
#include "loop/fake/fake_clock.h"

#include <gtest/gtest.h>

namespace {

class Dropping : public ::testing::Test {
protected:
    // Port 1 at the clock's time: connected with connection `uuid`, or empty.
    bool look(const char* uuid) {
        std::vector<PortState> ports{PortState(1, uuid != nullptr, uuid ? uuid : ""),
                                     PortState(2, true, "steady")};
        history.note(ports);
        EXPECT_FALSE(ports[1].dropping);
        return ports[0].dropping;
    }
    // Plugged in at now, out `hold` seconds later, back after `gap`.
    void flap(int times, double hold = 2, double gap = 1) {
        for (int i = 0; i < times; ++i) {
            look(std::to_string(++n_).c_str());
            clock.advance(hold);
            look(nullptr);
            clock.advance(gap);
        }
    }

    FakeClock clock;
    History history{clock};
    int n_ = 0;
};

TEST_F(Dropping, FourConnectionsWithinAMinute) {
    flap(3);
    EXPECT_TRUE(look("a")); // the fourth within a minute
    clock.advance(1);
    EXPECT_FALSE(look(nullptr)); // an empty port says nothing
    clock.advance(1);
    EXPECT_TRUE(look("b"));
    EXPECT_EQ(history.connections(1).size(), 5u);
}

TEST_F(Dropping, ThreeAreNotEnough) {
    flap(2);
    EXPECT_FALSE(look("a"));
}

TEST_F(Dropping, SpreadOverMoreThanAMinuteIsNotDropping) {
    flap(4, 15, 6); // one every 21 s: never four within 60 s
    EXPECT_FALSE(look("a"));
}

TEST_F(Dropping, ANewIdWhileActiveCountsAsReconnect) {
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_FALSE(look(id));
        clock.advance(1);
    }
    EXPECT_TRUE(look("d"));
}

TEST_F(Dropping, UntilOneConnectionHoldsAMinute) {
    flap(4);
    EXPECT_TRUE(look("steady"));
    clock.advance(59.5);
    EXPECT_TRUE(look("steady"));
    clock.advance(0.5);
    EXPECT_FALSE(look("steady"));
    // Held: an hour later one more drop and return is no news.
    clock.advance(3600);
    look(nullptr);
    clock.advance(1);
    EXPECT_FALSE(look("again"));
}

TEST_F(Dropping, AnEmptyPortForgetsAfterAMinute) {
    flap(4);
    clock.advance(61);
    look(nullptr);
    EXPECT_FALSE(look("back"));
}

TEST_F(Dropping, EndsAreRemembered) {
    look("a");
    clock.advance(5);
    look(nullptr);
    const auto c = history.connections(1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].began, 0);
    EXPECT_EQ(c[0].ended, 5);
}

} // namespace
