// The program and its tray application module: the program finds the module
// beside itself (the build tree) or where an install puts it, says so plainly
// when it is missing or broken, and never needs it, nor Qt's GUI libraries,
// for the report.

#include "report/display_module.h"
#include "report/gui_module.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A scratch directory removed again by the test.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("plugscope-module-" + std::to_string(getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() { fs::remove_all(dir); }
};

const fs::path builtModule = fs::path(PLUGSCOPE_BINARY).parent_path() / GuiModule::fileName;

enum class Module { None, Beside, Installed, Broken };

struct Layout {
    const char* name;
    Module module;
    const char* says; // on standard error, without a display
};

class Layouts : public ::testing::TestWithParam<Layout> {};

TEST_P(Layouts, TrayApplicationStartsFromTheModuleOrSaysWhy) {
    Scratch s;
    const fs::path bin = s.dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(PLUGSCOPE_BINARY, bin / "plugscope");
    const auto paths = GuiModule::paths(bin.string());
    switch (GetParam().module) {
    case Module::None:
        break;
    case Module::Beside:
        fs::copy_file(builtModule, paths[0]);
        break;
    case Module::Installed:
        fs::create_directories(fs::path(paths[1]).parent_path());
        fs::copy_file(builtModule, paths[1]);
        break;
    case Module::Broken:
        std::ofstream(paths[0]) << "not a shared object";
        break;
    }
    // Standard error is what the user sees; it goes to the captured output.
    const auto r = runProgram({"/bin/sh", "-c", "exec \"$0\" 2>&1", (bin / "plugscope").string()},
                              {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, ::testing::HasSubstr(GetParam().says));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

    // The report needs no module at all.
    const auto dump =
        runProgram({(bin / "plugscope").string(), "--dump"},
                   {{"DISPLAY", std::nullopt},
                    {"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/charger-3a"}});
    EXPECT_EQ(dump.status, 0);
    EXPECT_THAT(dump.out, ::testing::EndsWith("60W\n"));
}

const Layout layouts[] = {
    // The module's own launch answers: it was found and loaded.
    {"BesideTheProgram", Module::Beside, "plugscope: no graphical session"},
    {"InstalledLayout", Module::Installed, "plugscope: no graphical session"},
    {"Missing", Module::None,
     "plugscope: the tray application is not installed (no plugscope-gui.so"},
    {"Broken", Module::Broken, "plugscope: the tray application does not load ("},
};

INSTANTIATE_TEST_SUITE_P(GuiModule, Layouts, ::testing::ValuesIn(layouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Which shared objects the dynamic loader opened, from LD_DEBUG=files traces
// written below `dir` (one file per process).
std::string loaded(const fs::path& dir) {
    std::string all;
    for (const auto& f : fs::directory_iterator(dir)) {
        std::ifstream in(f.path());
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

// The report without a display and with a real X server (Xvfb): no Qt
// library at all, and the X client libraries only with a display, through the
// display module.
TEST(DumpProgram, LoadsNoGuiLibraries) {
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "Xvfb" : "no display");
        Scratch s;
        std::vector<std::string> argv = {"/usr/bin/env", "LD_DEBUG=files",
                                         "LD_DEBUG_OUTPUT=" + (s.dir / "ld").string(),
                                         PLUGSCOPE_BINARY, "--dump"};
        if (display)
            argv.insert(argv.begin(),
                        {std::string(PLUGSCOPE_SOURCE_DIR) + "/tests/support/desktop-session.sh",
                         "--no-tray", "--no-compositor", "--"});
        const auto r =
            runProgram(argv,
                       {{"PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/ucsi-laptop"},
                        {"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt}},
                       60);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
        const std::string libs = loaded(s.dir);
        for (const char* x : {"libxcb-randr.so", DisplayModule::fileName})
            if (display)
                EXPECT_THAT(libs, ::testing::HasSubstr(x));
            else
                EXPECT_THAT(libs, ::testing::Not(::testing::HasSubstr(x)));
        for (const char* gui : {"libQt6", GuiModule::fileName})
            EXPECT_THAT(libs, ::testing::Not(::testing::HasSubstr(gui)));
        // With a display the marker field is filled: the screens were read.
        if (display) {
            EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr(" - aktiv ")));
        }
    }
}

} // namespace
