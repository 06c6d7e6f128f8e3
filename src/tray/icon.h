#pragma once
// The status icon: the outline of a USB-C connector face, with a dot when
// storage runs over a slow link. Tray hosts show it in one of two ways: by
// name, a symbolic icon from the icon theme that the host recolours to suit
// its panel (GNOME Shell, Plasma), or as pictures taken as they are. The
// pictures are drawn as vector shapes at whatever size and pixel ratio the
// tray asks for, in colours picked for the host's panel, with a thin halo of
// the opposite lightness so that they stay legible on a panel of either kind.

#include "model/port.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <string>
#include <vector>

namespace status {

// True when an active port has storage on a slow link.
bool slow(const std::vector<PortState>& ports);
// "Plugscope", or the slow-connection text.
std::string text(bool slow);

// The colours of the drawn pictures.
struct Look {
    QColor glyph; // the connector face
    QColor halo;  // around every shape; transparent for none
    QColor dot;   // the slow-storage dot
};
// The look for a tray host, named by its process ("gnome-shell",
// "plasmashell", "waybar"; empty when unknown), given the palette's text
// colour: light on GNOME Shell's always dark top bar, the text colour
// elsewhere.
Look look(const std::string& host, const QColor& text);

// The symbolic icon's theme name, "plugscope-symbolic" or
// "plugscope-slow-symbolic", when one of the data folders (in XDG order)
// holds it in the hicolor theme, as the package installs it; empty otherwise.
QString symbolicName(bool slow, const std::vector<std::string>& dataDirs);
// The data folders of XDG_DATA_HOME and XDG_DATA_DIRS (or their defaults).
std::vector<std::string> dataDirs();

// The icon: named `name` (may be empty) for hosts that look icons up by name,
// drawn in `look` for the rest.
QIcon icon(bool slow, const Look& look, const QString& name = {});

} // namespace status
