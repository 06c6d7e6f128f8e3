/*
 * Finds the display module's two entry points by name and converts what they return: a bit mask
 * into Session::Facts, and text allocated by the module into screens.
 */
#include "report/display_module.h"

#include "report/modules.h"
#include "screens/text.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace DisplayModule {

namespace {

void* symbol(const char* name) {
    // The module is loaded once, on the first lookup, and kept for the rest of the run; if that
    // load fails, the handle stays null and every lookup returns null.
    static const Modules::Loaded m = Modules::load(fileName);
    return m.handle ? dlsym(m.handle, name) : nullptr;
}

} // namespace

bool installed() {
    return symbol(factsName) != nullptr;
}

Session::Facts facts() {
    // Without either variable there is no session to probe, so the module is not loaded at all.
    if (!Session::has("DISPLAY") && !Session::has("WAYLAND_DISPLAY")) return {};
    const auto entry = reinterpret_cast<FactsEntry>(symbol(factsName));
    if (!entry) return {};
    const unsigned bits = entry();
    return Session::Facts{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

geom::Screens screens() {
    const auto entry = reinterpret_cast<ScreensEntry>(symbol(screensName));
    if (!entry) return {};
    char* text = entry();
    if (!text) return {};
    const std::string lines(text);
    // The text is copied before it is freed, because the module allocated it with malloc.
    std::free(text);
    return geom::fromText(lines);
}

} // namespace DisplayModule
