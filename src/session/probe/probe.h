#pragma once
// Looks at the running graphical session: whether the X display and the
// Wayland compositor answer, and what the compositor offers. Opens and closes
// connections of its own.

#include "session/session.h"

namespace Session {

// An X connection to $DISPLAY can be opened. Qt aborts the process when it
// cannot reach the display, so callers ask first.
bool displayReachable();
// The running session's facts.
Facts probe();

} // namespace Session
