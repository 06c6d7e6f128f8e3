#include "hardware/sysfs/machine.h"

#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"

namespace Hardware {

std::vector<PortState> scan(Ids ids) {
    reg::SysfsRegistry registry(root());
    return scan(registry, ids);
}

} // namespace Hardware
