#pragma once
// The screens as lines of text, to hand them from one process to another:
// the main index (or -1), then per screen its built-in flag, frame and name
// (control characters dropped).

#include "screens/geometry.h"

#include <string>

namespace geom {

std::string toText(const Screens& s);
// The screens back; none for text that is not in that shape.
Screens fromText(const std::string& text);

} // namespace geom
