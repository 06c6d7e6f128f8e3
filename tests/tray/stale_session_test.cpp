// A session left behind: $WAYLAND_DISPLAY or $DISPLAY naming something that
// no longer answers (a logout inside tmux, an ssh shell). The tray
// application says so in one line and ends with status 1, never an abort in
// Qt; --version tells the same; no library speaks up on its own.
#include "model/lang.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

struct Stale {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    const char* named; // the variable the line names
};

class StaleSession : public ::testing::TestWithParam<Stale> {};

TEST_P(StaleSession, IsOneLineAndStatusOne) {
    const std::string runtime = std::filesystem::temp_directory_path() / "plugscope-stale-runtime";
    std::filesystem::create_directories(runtime);
    auto env = GetParam().env;
    env.emplace("PLUGSCOPE_ROOT", std::string(PLUGSCOPE_TEST_DATA) + "/ucsi-laptop");
    env.emplace("XDG_RUNTIME_DIR", runtime);
    env.emplace("DISPLAY", std::nullopt);
    env.emplace("QT_QPA_PLATFORM", std::nullopt);

    const auto tray = runProgram({PLUGSCOPE_BINARY}, env, 30);
    EXPECT_EQ(tray.status, 1) << tray.err;
    EXPECT_EQ(std::count(tray.err.begin(), tray.err.end(), '\n'), 1) << tray.err;
    EXPECT_THAT(tray.err, ::testing::HasSubstr(german() ? "antwortet nicht" : "does not answer"));
    EXPECT_THAT(tray.err, ::testing::HasSubstr(GetParam().named));

    const auto version = runProgram({PLUGSCOPE_BINARY, "--version"}, env, 30);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_THAT(version.out, ::testing::HasSubstr(german() ? "keine grafische Sitzung erreichbar"
                                                           : "no graphical session answers"));
}

const Stale cases[] = {
    {"SocketGone",
     {{"WAYLAND_DISPLAY", "/nonexistent/plugscope-test/wayland-9"}},
     "WAYLAND_DISPLAY"},
    {"RelativeSocketGone", {{"WAYLAND_DISPLAY", "plugscope-test-wayland-9"}}, "WAYLAND_DISPLAY"},
    // Without XDG_RUNTIME_DIR libwayland would complain on its own, twice.
    {"NoRuntimeDir",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", std::nullopt}},
     "WAYLAND_DISPLAY"},
};

INSTANTIATE_TEST_SUITE_P(Sessions, StaleSession, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
