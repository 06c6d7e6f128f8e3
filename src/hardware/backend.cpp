// The one place that picks the registry backend for the live machine.
#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"

namespace Hardware {

std::vector<PortState> scan() {
    reg::SysfsRegistry registry(root());
    return scan(registry);
}

} // namespace Hardware
