// The mount table through the sysfs registry's mountinfo reader: arbitrary
// bytes as proc/self/mountinfo below a scratch root that has one block device
// (8:1 -> sda1). Every table must be read without a crash or a leak, and the
// volumes taken from it must be names, never paths.

#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path scratch;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = makeScratch();
    fs::create_directories(scratch / "proc/self");
    fs::create_directories(scratch / "sys/devices/pci0000:00/block/sda/sda1");
    fs::create_directories(scratch / "sys/dev/block");
    fs::create_symlink("../../devices/pci0000:00/block/sda/sda1", scratch / "sys/dev/block/8:1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(scratch / "proc/self/mountinfo", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    reg::SysfsRegistry r(scratch.string());
    for (const auto& [device, volume] : Hardware::mounts(r))
        if (volume.find('/') != std::string::npos) std::abort();
    return 0;
}
