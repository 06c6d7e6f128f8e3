#include "report/main.h"

#include "capture/capture.h"
#include "hardware/hardware.h"
#include "hardware/sysfs/machine.h"
#include "hardware/sysfs/no_ports.h"
#include "model/lang.h"
#include "model/text.h"
#include "report/display_module.h"
#include "report/dump.h"
#include "report/gui_module.h"
#include "report/json_report.h"
#include "report/options.h"
#include "report/watch.h"
#include "session/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#ifndef PLUGSCOPE_VERSION
#define PLUGSCOPE_VERSION "unknown"
#endif

namespace Main {

namespace {

// The whole text to `f`, flushed; false when it could not all be written.
// Plain stdio: the report starts without iostream's set-up.
bool put(std::FILE* f, const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fflush(f) == 0 && written && !std::ferror(f);
}

// --dump and --json: the report on standard output; a machine without ports
// gets its empty report there and one line on standard error saying why. A
// report that could not be written (a full disk, a closed pipe) is one line
// and status 1.
int report(bool json, bool verbose = false) {
    // A closed pipe is an error to report, not a signal that ends us silently.
    std::signal(SIGPIPE, SIG_IGN);
    int starved = 0;
    const std::vector<PortState> ports =
        Hardware::scan(json ? Hardware::Ids::Read : Hardware::Ids::Skip, starved);
    // Out of descriptors or memory the scan saw less than there is: no
    // report rather than a wrong one.
    if (starved) {
        put(stderr, "plugscope: " + i18n::tr("could not read the devices") + ": " +
                        std::strerror(starved) + "\n");
        return 1;
    }
    const geom::Screens screens = Dump::screens();
    errno = 0;
    if (!put(stdout, json ? JsonReport::document(ports, screens) + "\n"
                          : Dump::report(ports, screens, verbose))) {
        const int e = errno;
        put(stderr, "plugscope: " + i18n::tr("could not write the report") +
                        (e ? std::string(": ") + std::strerror(e) : std::string()) + "\n");
        return 1;
    }
    if (ports.empty()) put(stderr, NoPorts::line(Hardware::root()));
    return 0;
}

// --help and --version: the text on standard output, or one line saying why
// it could not be written (a full disk) and status 1.
int output(const std::string& text) {
    std::signal(SIGPIPE, SIG_IGN);
    errno = 0;
    if (put(stdout, text)) return 0;
    const int e = errno;
    put(stderr, "plugscope: " + i18n::tr("could not write to standard output") +
                    (e ? std::string(": ") + std::strerror(e) : std::string()) + "\n");
    return 1;
}

// The window-system path this session gets. A session that is there but
// cannot be asked without the display module is said to be unknown, not absent.
std::string windowSystem() {
    if ((Session::has("DISPLAY") || Session::has("WAYLAND_DISPLAY")) && !DisplayModule::installed())
        return i18n::tr("unknown (the display module plugscope-display.so is not installed)");
    return Session::describe(Session::choose(DisplayModule::facts()));
}

// A $PLUGSCOPE_ROOT that cannot be read: one line naming it; nothing else runs.
std::optional<std::string> rootProblem() {
    const Hardware::Root r = Hardware::lookAtRoot();
    if (r == Hardware::Root::Folder) return std::nullopt;
    const std::string shown = text::controlsReplaced(Hardware::root());
    return "plugscope: PLUGSCOPE_ROOT=\"" + shown + "\" " +
           (r == Hardware::Root::Missing ? i18n::tr("does not exist")
                                         : i18n::tr("is not a folder")) +
           "\n";
}

} // namespace

int main(int argc, char** argv) {
    const Options::Parsed o = Options::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (o.mode != Options::Mode::Help && o.mode != Options::Mode::Error)
        if (const auto problem = rootProblem()) {
            put(stderr, *problem);
            return 2;
        }
    switch (o.mode) {
    case Options::Mode::Help:
        return output(Options::help());
    case Options::Mode::Version:
        return output(std::string("plugscope ") + PLUGSCOPE_VERSION + "\n" +
                      i18n::tr("Window system: ") + windowSystem() + "\n");
    case Options::Mode::Error:
        put(stderr, o.error + Options::usage() + "\n");
        return 2;
    case Options::Mode::Dump:
        return report(false, o.verbose);
    case Options::Mode::Json:
        return report(true);
    case Options::Mode::Capture:
        return Capture::run(o.file, o.keepNames);
    case Options::Mode::Watch:
        return Watch::run(Watch::Form::Dump);
    case Options::Mode::WatchJson:
        return Watch::run(Watch::Form::Json);
    case Options::Mode::WatchWaybar:
        return Watch::run(Watch::Form::Waybar);
    case Options::Mode::Tray:
        break;
    }
    return GuiModule::launch(argc, argv);
}

} // namespace Main
