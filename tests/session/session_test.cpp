// Which way the cards reach the screen, from what the session offers.
#include "session/session.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using Session::Path;

namespace {

struct Case {
    const char* name;
    Session::Facts facts;
    Path want;
};

class Choose : public testing::TestWithParam<Case> {};

TEST_P(Choose, PathForSession) {
    EXPECT_EQ(Session::choose(GetParam().facts), GetParam().want);
}

// Facts: {x11, wayland, layerShell}
INSTANTIATE_TEST_SUITE_P(
    Sessions, Choose,
    testing::Values(Case{"plainX11", {true, false, false}, Path::X11},
                    Case{"kwinOrSwayWithXwayland", {true, true, true}, Path::LayerShell},
                    Case{"layerShellWithoutXwayland", {false, true, true}, Path::LayerShell},
                    Case{"gnomeWithXwayland", {true, true, false}, Path::Xwayland},
                    Case{"westonWithoutXwayland", {false, true, false}, Path::None},
                    Case{"nothingReachable", {false, false, false}, Path::Unreachable},
                    // A stale $WAYLAND_DISPLAY that answered nothing: layer-shell
                    // cannot be used without a connection.
                    Case{"layerShellWithoutConnection", {true, false, true}, Path::X11}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Session, EveryPathHasItsOwnDescription) {
    std::set<std::string> seen;
    for (Path p : {Path::X11, Path::LayerShell, Path::Xwayland, Path::None, Path::Unreachable})
        EXPECT_TRUE(seen.insert(Session::describe(p)).second);
}

} // namespace
