// Qt's platform plugins, found before the application object exists.
#include "tray/qt_platform.h"

#include <gtest/gtest.h>

namespace {

TEST(Session, FindsQtPlatformPluginsByName) {
    // Both ship with Qt's GUI library itself.
    EXPECT_TRUE(qtPlatform("xcb"));
    EXPECT_TRUE(qtPlatform("offscreen"));
    EXPECT_FALSE(qtPlatform("no-such-platform"));
}

} // namespace
