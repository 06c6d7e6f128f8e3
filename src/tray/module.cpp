// The entry point of the tray application module, plugscope-gui.so: the only
// symbol the module exports. The program loads the module and calls it to
// start the tray application (report/gui_module.h).

#include "report/gui_module.h"
#include "tray/launch.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int plugscope_tray_main(int argc, char** argv) {
    return launch(argc, argv);
}

static_assert(std::is_same_v<decltype(&plugscope_tray_main), GuiModule::Entry>);
