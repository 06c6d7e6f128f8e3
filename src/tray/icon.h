#pragma once
// The status icon: the outline of a USB-C connector face, with a dot when
// storage runs over a slow link. Drawn as vector shapes at whatever size and
// pixel ratio the tray asks for, so it stays sharp at every scale.

#include "model/port.h"

#include <QColor>
#include <QIcon>

#include <string>
#include <vector>

namespace status {

// True when an active port has storage on a slow link.
bool slow(const std::vector<PortState>& ports);
// "Plugscope", or the slow-connection text.
std::string text(bool slow);
// The icon in `color` (the desktop's text colour).
QIcon icon(bool slow, const QColor& color);

} // namespace status
