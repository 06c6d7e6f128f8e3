#include "report/main.h"

#include "hardware/hardware.h"
#include "hardware/sysfs/machine.h"
#include "hardware/sysfs/no_ports.h"
#include "model/lang.h"
#include "report/dump.h"
#include "report/gui_module.h"
#include "report/json_report.h"
#include "report/options.h"
#include "report/watch.h"
#include "session/session.h"

#include <iostream>

#ifndef PLUGSCOPE_VERSION
#define PLUGSCOPE_VERSION "unknown"
#endif

namespace Main {

namespace {

// --dump and --json: the report on standard output; a machine without ports
// gets its empty report there and one line on standard error saying why.
int report(bool json) {
    const std::vector<PortState> ports = Hardware::scan();
    const geom::Screens screens = Dump::screens();
    if (json)
        std::cout << JsonReport::document(ports, screens) << "\n";
    else
        std::cout << Dump::report(ports, screens);
    std::cout << std::flush;
    if (ports.empty()) std::cerr << NoPorts::line(Hardware::root()) << std::flush;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Options::Parsed o = Options::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (o.mode) {
    case Options::Mode::Help:
        std::cout << Options::help() << std::flush;
        return 0;
    case Options::Mode::Version:
        std::cout << "plugscope " << PLUGSCOPE_VERSION << "\n"
                  << L("Fenstersystem: ", "Window system: ")
                  << Session::describe(Session::choose(Session::probe())) << "\n"
                  << std::flush;
        return 0;
    case Options::Mode::Unknown:
        std::cerr << Options::unknown(o.unknown) << Options::usage() << "\n" << std::flush;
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
