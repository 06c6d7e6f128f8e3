#pragma once
// What the status menu holds, as a plain function of the port list and the
// login state; the Delegate only turns it into menu items.

#include "model/port.h"

#include <optional>
#include <string>
#include <vector>

namespace menu {

struct PortEntry {
    std::string title;              // place ": " state
    bool submenu = false;           // active ports, and ports whose abilities are known
    std::vector<std::string> lines; // abilities, devices, cable line, verdict
};

struct Model {
    std::vector<PortEntry> ports;
    // A disabled line in place of the ports when there are none.
    std::optional<std::string> noPorts;
    // A disabled line above the ports when they come from the USB side.
    std::optional<std::string> fromUsb;
    std::string showNow;
    std::string launchAtLogin;
    bool loginChecked = false;
    std::string quit;
};

PortEntry entry(const PortState& p);
Model build(const std::vector<PortState>& ports, bool loginEnabled);

} // namespace menu
