#pragma once
// The card's symbols, drawn in code so a card looks the same on every desktop
// and stays sharp at any scale. Selected by name: "exclamationmark",
// "bolt.fill", "cable.connector", "checkmark", "eject.fill".

#include <QPainterPath>

#include <string>

namespace symbols {

// True for the names above.
bool known(const std::string& name);
// The symbol as a filled path inside a square of side `size`, centred in it;
// empty for an unknown name.
QPainterPath path(const std::string& name, double size);

} // namespace symbols
