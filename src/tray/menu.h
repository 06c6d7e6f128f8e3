#pragma once
// What the status menu holds, as a plain function of the port list and the
// login state; the Delegate only turns it into menu items.

#include "model/port.h"

#include <optional>
#include <string>
#include <vector>

namespace menu {

// A dock that waits for approval: the two commands that ask the system's
// Thunderbolt service, or, without the service, the command to run instead.
struct Approve {
    std::string uid;
    std::string allow;                  // "Allow"
    std::string always;                 // "Always allow"
    std::optional<std::string> instead; // a disabled line in place of both
};

struct PortEntry {
    std::int64_t number = 0;        // the port's number
    std::string title;              // place ": " state
    bool submenu = false;           // active ports, and ports whose abilities are known
    std::vector<std::string> lines; // abilities, devices, cable line, verdict
    std::optional<Approve> approve; // after the lines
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

// `approval`: whether the system's Thunderbolt service can be asked.
PortEntry entry(const PortState& p, bool approval = true);
Model build(const std::vector<PortState>& ports, bool loginEnabled, bool approval = true);
// What the user can run instead of "Allow" where the service cannot be asked.
std::string instead(const std::string& uid);

} // namespace menu
