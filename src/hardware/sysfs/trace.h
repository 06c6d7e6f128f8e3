#pragma once
// What one sysfs registry read, path by path below its root: the record a
// capture of the machine is made from.

#include <map>
#include <optional>
#include <set>
#include <string>

namespace reg {

struct Trace {
    std::set<std::string> dirs;               // directories walked through or listed
    std::map<std::string, std::string> links; // symlink -> its target, as written
    std::map<std::string, std::string> files; // regular file -> the bytes read (a page at most)
    std::optional<std::string> mountinfo;     // the mount table as read
};

} // namespace reg
