#pragma once
// The one line on standard error when a report finds no USB-C ports: whether
// the kernel's Type-C class is missing or empty, and where the README
// explains what to do.

#include "model/port.h"

#include <functional>
#include <string>
#include <vector>

namespace NoPorts {

enum class Typec {
    Missing,    // no sys/class/typec below the root
    Empty,      // the directory is there and holds nothing
    Unreadable, // it holds entries, but no port could be read from them
};

// What sys/class/typec below `root` looks like.
Typec look(const std::string& root);
// The line for that state, naming `dir` (shown with control characters
// replaced); newline-terminated.
std::string line(Typec state, const std::string& dir);
// look() and line() for the class directory below `root`.
std::string line(const std::string& root);

// `scan`, saying line(root) on standard error when its first result is empty
// (later empty results stay quiet: the program said it once).
std::function<std::vector<PortState>()> sayingOnce(std::function<std::vector<PortState>()> scan,
                                                   std::string root);

// The README section that explains a machine without ports.
inline constexpr const char* readmeSection = "No USB-C ports found";

} // namespace NoPorts
