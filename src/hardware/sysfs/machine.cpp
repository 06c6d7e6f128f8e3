/*
 * Binds the generic scan to a sysfs registry at Hardware::root(), building a fresh registry for
 * each call, and tells whether that root is a directory.
 */
#include "hardware/sysfs/machine.h"

#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"

#include <sys/stat.h>

namespace Hardware {

std::vector<PortState> scan(Ids ids) {
    reg::SysfsRegistry registry(root());
    return scan(registry, ids);
}

std::vector<PortState> scan(Ids ids, int& starved) {
    reg::SysfsRegistry registry(root());
    auto ports = scan(registry, ids);
    // Read after the scan while the registry that recorded it still exists.
    starved = registry.starved();
    return ports;
}

Root lookAtRoot() {
    struct stat st {};
    if (stat(root().c_str(), &st) != 0) return Root::Missing;
    return S_ISDIR(st.st_mode) ? Root::Folder : Root::NotAFolder;
}

} // namespace Hardware
