#pragma once
// Which of Qt's platform plugins are installed, asked before the application
// object exists (Qt aborts when the platform it is told to use is missing).

// Qt has a platform plugin of that name (e.g. "wayland", "xcb") installed.
bool qtPlatform(const char* name);
