#pragma once
// The line `plugscope --watch --waybar` writes for waybar's `custom` module
// with `"return-type": "json"`: one JSON object with the bar's text, its
// tooltip and a class for the bar's style sheet. waybar reads both texts as
// Pango markup, so every text from outside (device and volume names) is
// escaped for it.

#include "model/port.h"

#include <string>
#include <vector>

namespace Waybar {

// "slow" while storage runs over a slow link (the tray icon's dot), else
// "connected" while any port is in use, else "empty".
std::string state(const std::vector<PortState>& ports);

// The bar's text: "USB-C" and the state of each port in use ("USB-C 480 Mb/s",
// "USB-C –" with none), " !" after it while storage runs slowly.
std::string text(const std::vector<PortState>& ports);

// One line per port ("Left front: 480 Mb/s"), a port in use followed by its
// detail and verdict; "No USB-C ports found" without ports.
std::string tooltip(const std::vector<PortState>& ports);

// `text` with the characters Pango markup gives meaning to written as entities.
std::string markup(const std::string& text);

// {"text":…,"tooltip":…,"class":…} on one line, texts escaped for Pango; no
// trailing newline.
std::string line(const std::vector<PortState>& ports);

} // namespace Waybar
