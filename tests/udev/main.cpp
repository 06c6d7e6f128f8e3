// Test entry for the udev monitor on a umockdev testbed. The testbed needs
// umockdev's preload library in the process from its start (it stands in for
// /sys and for the kernel's uevent socket), so without it the binary starts
// itself again under it: run by hand, by CTest and under the sanitizers alike.
// GLib before Qt: Qt's "signals" keyword would clash with a GLib field name.
#include <umockdev.h>

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {
constexpr const char* preload = "libumockdev-preload.so.0";
}

int main(int argc, char** argv) {
    if (!dlopen("libumockdev-preload.so.0", RTLD_NOW | RTLD_NOLOAD)) { // not preloaded
        if (std::getenv("PLUGSCOPE_TESTBED_REEXEC")) {
            std::fprintf(stderr, "test_udev: %s did not load\n", preload);
            return 1;
        }
        setenv("PLUGSCOPE_TESTBED_REEXEC", "1", 1);
        const char* had = std::getenv("LD_PRELOAD");
        setenv("LD_PRELOAD",
               (std::string(preload) + (had && *had ? std::string(":") + had : "")).c_str(), 1);
        // The sanitizer runtime wants to come first; here the preload does.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv(
            "ASAN_OPTIONS",
            ((asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0")
                .c_str(),
            1);
        execv("/proc/self/exe", argv);
        std::perror("test_udev: execv");
        return 1;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
