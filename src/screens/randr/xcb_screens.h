#pragma once
// The screens straight from the X server, in the cards' coordinates, the way
// Qt's X11 platform lays them out, without loading Qt's GUI library (for the
// reports): one screen per active RandR monitor, the primary one first (else
// the first), the others in the server's order; each named after its monitor
// (the output's name for the monitors the server makes itself); its frame at
// the monitor's position, its size divided by the scale the X resource
// Xft.dpi asks for (dpi / 96) and rounded to whole points, as Qt scales sizes
// but keeps positions. A server without RandR 1.5 monitors, or without an
// active one, gives one unnamed screen over the whole root window. Only the
// display's default X screen is read.
//
// Implements: ScreenSource (screens/screens.h). Each call opens its own
// connection to $DISPLAY and waits for the server's answers; a caller that
// must not hang (the dump report) asks in a child process with a deadline.

#include "screens/screens.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class XcbScreens : public ScreenSource {
public:
    // One RandR monitor as the server reports it (X's y-down coordinates).
    struct Monitor {
        std::string name;
        std::int32_t x = 0, y = 0;
        std::uint32_t w = 0, h = 0;
        bool primary = false;
    };

    geom::Screens screens() const override;

    // The monitors in the server's order to screens, with the Xft.dpi value
    // (0 or less: unset) and the root window's size for the case of no monitor.
    static geom::Screens fromMonitors(const std::vector<Monitor>& monitors, int dpi,
                                      std::uint32_t rootW, std::uint32_t rootH);
    // The integer value of the Xft.dpi line in an X resource database as the
    // root window's RESOURCE_MANAGER property holds it; 0 when there is none.
    static int xftDpi(std::string_view resources);
};
