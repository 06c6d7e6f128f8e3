// The display module, plugscope-display.so: the session probe and the RandR
// screen reader behind two C functions (report/display_module.h), so that the
// command links no X or Wayland client library.

#include "report/display_module.h"
#include "screens/randr/xcb_screens.h"
#include "screens/text.h"
#include "session/probe/probe.h"

#include <cstring>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) unsigned plugscope_display_facts() {
    const Session::Facts f = Session::probe();
    return (f.x11 ? 1u : 0u) | (f.wayland ? 2u : 0u) | (f.layerShell ? 4u : 0u);
}

extern "C" __attribute__((visibility("default"))) char* plugscope_display_screens() {
    return strdup(geom::toText(XcbScreens().screens()).c_str());
}

static_assert(std::is_same_v<decltype(&plugscope_display_facts), DisplayModule::FactsEntry>);
static_assert(std::is_same_v<decltype(&plugscope_display_screens), DisplayModule::ScreensEntry>);
