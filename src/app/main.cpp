/*
 * Picks the mode from the arguments: any `--dump` prints one scan's text report and returns 0,
 * otherwise the graphical launch runs.
 */
#include "app/main.h"

#include "app/dump.h"
#include "app/gui_module.h"
#include "hardware/hardware.h"

#include <cstring>
#include <iostream>

namespace Main {

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--dump") == 0) {
            std::cout << Dump::report(Hardware::scan(), Dump::screens(argv[0])) << std::flush;
            return 0;
        }
    return GuiModule::launch(argc, argv);
}

} // namespace Main
