// The edge strips stand in for a global pointer: entering one reports the
// middle of its band, which must bring the card out (inside the port's edge
// marker) and then hold it (inside the card), on either side of any screen.
#include "desktop/wayland/layout.h"
#include "desktop/wayland/strips.h"
#include "overlay/ports.h"
#include "screens/geometry.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

using namespace testports;

namespace {

struct Case {
    const char* name;
    const char* location;
    std::int64_t number;
    geom::Rect screen;
};

class Strip : public testing::TestWithParam<Case> {};

TEST_P(Strip, ItsMiddleBringsOutAndHoldsTheCard) {
    const Case& c = GetParam();
    const PortState p = slowDisk(c.number, c.location);
    const geom::Rect band = geom::strip(p, c.screen);
    const geom::Point m = wayland::middle(band);
    EXPECT_TRUE(geom::edge(p, c.screen).contains(m));
    for (double w : {5.0, 236.0, 420.0}) // the narrowest card that still holds, a card, the panel
        EXPECT_TRUE(geom::card(p, c.screen, w).contains(m)) << "card width " << w;
    // Against the screen edge, so a pointer pushed there is on it.
    const wayland::Place at = wayland::place(band, c.screen);
    EXPECT_EQ(at.side, 0);
    EXPECT_EQ(at.right, !geom::left(p));
    EXPECT_EQ(at.width, 1);
    // Never reported as far off: that is where the pointer is over nothing of ours.
    EXPECT_FALSE(geom::card(p, c.screen, 420).contains(wayland::nowhere));
}

const geom::Rect notebook{0, 0, 1512, 982};
const geom::Rect besideMonitor{1920, -982, 1512, 982};

INSTANTIATE_TEST_SUITE_P(Ports, Strip,
                         testing::Values(Case{"leftBack", "left-back", 1, notebook},
                                         Case{"rightFront", "right-front", 2, notebook},
                                         Case{"byNumber", "", 3, notebook},
                                         Case{"leftOnOffsetScreen", "left-front", 1, besideMonitor},
                                         Case{"rightOnOffsetScreen", "right", 2, besideMonitor}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
