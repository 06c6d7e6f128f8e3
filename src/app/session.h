#pragma once
// The graphical session the program runs in.

namespace Session {

// The environment variable is set and not empty.
bool has(const char* var);
// An X connection to $DISPLAY can be opened. Qt aborts the process when it
// cannot reach the display, so callers ask first.
bool displayReachable();

} // namespace Session
