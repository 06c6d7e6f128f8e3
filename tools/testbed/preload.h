#pragma once
// A umockdev testbed needs umockdev's preload library in the process from its
// start: it stands in for /sys and for the kernel's uevent socket. A program
// started without it starts itself again under it, so it runs the same by
// hand, under CTest and under the sanitizers.
//
// Used by: the udev monitor tests (tests/changes/udev) and the plug-latency tool.

namespace testbed {

// Returns true when the preload library is in the process. Otherwise runs
// /proc/self/exe again with `argv` under it and, should that fail, says why
// on standard error (as `program`) and returns false.
bool preloaded(const char* program, char** argv);

} // namespace testbed
