#pragma once
// The report of `plugscope --json`: every port as one JSON document on one
// line, keys fixed and English, texts in the user's language. The document's
// shape is written down in docs/plugscope.schema.json and the manual page.

#include "model/port.h"
#include "screens/geometry.h"

#include <string>
#include <vector>

namespace JsonReport {

// Bumped when a key changes meaning or goes away; new keys do not bump it.
inline constexpr int format = 1;

// The document for these ports, with edge markers placed as in the dump
// report; no trailing newline.
std::string document(const std::vector<PortState>& ports, const geom::Screens& screens);

} // namespace JsonReport
