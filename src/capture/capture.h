#pragma once
// plugscope --capture FILE: exactly what a scan of the machine below
// Hardware::root() reads, written as a gzip-compressed tar whose members sit
// relative to that root ("sys/...", "proc/self/mountinfo"), so that the
// unpacked folder, given as PLUGSCOPE_ROOT, gives the same report.
//
// Links inside the tree stay relative links; links that lead out of it are
// left out. Only the mount table's lines for volumes are kept. Unless names
// are kept, volume labels, mount paths, serial numbers and UUIDs are
// replaced by neutral words (Neutral).

#include "capture/neutral.h"

#include <map>
#include <set>
#include <string>

namespace Capture {

// The members of a capture, relative to the root.
struct Members {
    std::set<std::string> dirs;
    std::map<std::string, std::string> files; // path -> bytes
    std::map<std::string, std::string> links; // path -> relative target
    Neutral::Counts replaced;
    bool noPorts = false; // the scan found no USB-C ports
    int starved = 0;      // errno when the scan could not open what it reads
};

// Scans the machine below `root` and collects what the scan read.
Members take(const std::string& root, bool keepNames);

// Writes `m` to `path`; false, with errno set where known, when it cannot.
bool write(const std::string& path, const Members& m);

// The whole command: take, write, and say on standard error what was written
// and what replaced, or in one line why nothing could be written (status 1).
int run(const std::string& path, bool keepNames);

} // namespace Capture
