// Test entry for the udev monitor on a umockdev testbed. The testbed needs
// umockdev's preload library in the process from its start (it stands in for
// /sys and for the kernel's uevent socket), so without it the binary starts
// itself again under it: run by hand, by CTest and under the sanitizers alike.
#include "testbed/preload.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!testbed::preloaded("test_udev", argv)) return 1;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
