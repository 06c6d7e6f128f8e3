#pragma once
// Reading the mount table: which mount points hold removable volumes, and the
// names taken from paths.

#include <string>
#include <string_view>

namespace Hardware {

// True for mount points under the volume roots "/Volumes/", "/media/" and
// "/run/media/", where removable volumes are mounted.
bool isVolumePath(std::string_view mountPoint);
// The text after the last "/", a trailing "/" ignored: a volume's name from its
// mount point, a device's kernel name from its path.
std::string lastComponent(std::string_view path);

} // namespace Hardware
