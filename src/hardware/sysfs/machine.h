#pragma once
// The machine the program runs on: the one place that picks the registry
// backend for it (sysfs below $PLUGSCOPE_ROOT).

#include "hardware/hardware.h"
#include "model/port.h"

#include <vector>

namespace Hardware {

// The current USB-C ports of the machine below Hardware::root(), ascending by number.
std::vector<PortState> scan(Ids ids = Ids::Read);
// The same; `starved` is the error (EMFILE, ENFILE, ENOMEM) that kept the
// scan from opening something it reads, 0 when it read everything.
std::vector<PortState> scan(Ids ids, int& starved);

// Whether the root (Hardware::root()) can be read at all: a $PLUGSCOPE_ROOT
// that names nothing, or a file, is the user's slip, not a machine without ports.
enum class Root { Folder, Missing, NotAFolder };
Root lookAtRoot();

} // namespace Hardware
