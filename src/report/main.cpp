#include "report/main.h"

#include "hardware/hardware.h"
#include "hardware/sysfs/machine.h"
#include "hardware/sysfs/no_ports.h"
#include "model/lang.h"
#include "report/display_module.h"
#include "report/dump.h"
#include "report/gui_module.h"
#include "report/json_report.h"
#include "report/options.h"
#include "report/watch.h"
#include "session/session.h"

#include <cstdio>
#include <string>

#ifndef PLUGSCOPE_VERSION
#define PLUGSCOPE_VERSION "unknown"
#endif

namespace Main {

namespace {

// The whole text to `f`, flushed. Plain stdio: the report starts without
// iostream's set-up.
void put(std::FILE* f, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

// --dump and --json: the report on standard output; a machine without ports
// gets its empty report there and one line on standard error saying why.
int report(bool json) {
    const std::vector<PortState> ports =
        Hardware::scan(json ? Hardware::Ids::Read : Hardware::Ids::Skip);
    const geom::Screens screens = Dump::screens();
    put(stdout, json ? JsonReport::document(ports, screens) + "\n" : Dump::report(ports, screens));
    if (ports.empty()) put(stderr, NoPorts::line(Hardware::root()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Options::Parsed o = Options::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (o.mode) {
    case Options::Mode::Help:
        put(stdout, Options::help());
        return 0;
    case Options::Mode::Version:
        put(stdout, std::string("plugscope ") + PLUGSCOPE_VERSION + "\n" +
                        L("Fenstersystem: ", "Window system: ") +
                        Session::describe(Session::choose(DisplayModule::facts())) + "\n");
        return 0;
    case Options::Mode::Unknown:
        put(stderr, Options::unknown(o.unknown) + Options::usage() + "\n");
        return 2;
    case Options::Mode::Dump:
        return report(false);
    case Options::Mode::Json:
        return report(true);
    case Options::Mode::Watch:
        return Watch::run(false);
    case Options::Mode::WatchJson:
        return Watch::run(true);
    case Options::Mode::Tray:
        break;
    }
    return GuiModule::launch(argc, argv);
}

} // namespace Main
