// QtScreens: Qt's y-down screen geometry to the cards' y-up coordinates.

#include "screens/qt/qt_screens.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(QtScreens, ConversionAnchorsAtThePrimarysBottomLeft) {
    const QRect primary(0, 0, 1280, 800);
    // The bottom edge is y + height (800), not QRect::bottom() (799).
    EXPECT_EQ(QtScreens::toGlobal(QRect(0, 0, 1280, 800), primary), (geom::Rect{0, 0, 1280, 800}));
    EXPECT_EQ(QtScreens::toGlobal(QRect(0, 700, 420, 100), primary), (geom::Rect{0, 0, 420, 100}));
    // A primary that is not at the origin of Qt's space, another screen above it.
    const QRect shifted(100, 50, 1920, 1080);
    EXPECT_EQ(QtScreens::toGlobal(QRect(100, -950, 1920, 1000), shifted),
              (geom::Rect{0, 1080, 1920, 1000}));
}

TEST(QtScreens, OffscreenPlatformHasOneMainScreen) {
    const geom::Screens s = QtScreens().screens();
    ASSERT_EQ(s.list.size(), 1u);
    EXPECT_EQ(s.main, 0u);
    EXPECT_EQ(s.list[0].frame.x, 0);
    EXPECT_EQ(s.list[0].frame.y, 0);
}

// Qt reads its screens once, at start-up: the test runs itself again in a
// child process whose offscreen platform has two configured screens, an
// external primary and the built-in panel beside it.
TEST(QtScreens, BuiltInScreenBesideAnExternalPrimary) {
    if (std::getenv("PLUGSCOPE_SCREENS_CHILD")) {
        const geom::Screens s = QtScreens().screens();
        ASSERT_EQ(s.list.size(), 2u);
        EXPECT_EQ(s.main, 0u);
        EXPECT_EQ(s.list[0].name, "HDMI-1");
        EXPECT_FALSE(s.list[0].builtIn);
        EXPECT_EQ(s.list[0].frame, (geom::Rect{0, 0, 2560, 1440}));
        EXPECT_EQ(s.list[1].name, "eDP-1");
        EXPECT_TRUE(s.list[1].builtIn);
        EXPECT_EQ(s.list[1].frame, (geom::Rect{2560, 160, 1920, 1080}));
        EXPECT_EQ(geom::pick(s)->name, "eDP-1");
        return;
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("plugscope-screens-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto config = dir / "screens.json";
    std::ofstream(config) << R"({"screens":[
        {"name":"HDMI-1","x":0,"y":0,"width":2560,"height":1440,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"eDP-1","x":2560,"y":200,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    const auto r = runProgram({std::filesystem::read_symlink("/proc/self/exe").string(),
                               "--gtest_filter=QtScreens.BuiltInScreenBesideAnExternalPrimary"},
                              {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config.string()},
                               {"PLUGSCOPE_SCREENS_CHILD", "1"}});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

} // namespace
