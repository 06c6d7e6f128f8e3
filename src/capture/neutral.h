#pragma once
// A capture's private words replaced by neutral ones: volume labels, mount
// paths and device names in the mount table, serial numbers and UUIDs in the
// files that hold them, a monitor's serial number in its EDID, a USB device's
// Container ID in its Binary Object Store. The same original always gets the
// same word ("volume-1", "serial-2"), so what belongs together still does.
// Of each mount line only what the scan reads is kept: the mount options
// shrink to "rw" or "ro" and a share's source becomes "none".

#include <map>
#include <string>

namespace Capture {

class Neutral {
public:
    // With `replace` false, names, paths and numbers stay as they are.
    explicit Neutral(bool replace) : replace_(replace) {}

    // The mount table's lines for volumes (mount points below /media/,
    // /run/media/ and /Volumes/), each cut to what the scan reads (with
    // `replace` false, unchanged); every other line is left out.
    std::string mountinfo(const std::string& text);
    // A file's bytes as the capture keeps them; `path` relative to the root.
    std::string file(const std::string& path, const std::string& bytes);

    // What was replaced: distinct originals, mount points rewritten, mount
    // lines whose source or options were cut.
    struct Counts {
        int labels = 0, mountPaths = 0, serials = 0, uuids = 0;
        int devices = 0;      // device-mapper and /dev/disk/by-* names
        int sources = 0;      // mount sources that name no device (a share)
        int options = 0;      // mount lines with options beyond rw/ro cut
        int containerIds = 0; // USB Container IDs zeroed
        int total() const {
            return labels + mountPaths + serials + uuids + devices + sources + options +
                   containerIds;
        }
    };
    const Counts& counts() const { return counts_; }

private:
    std::string word(const std::string& stem, const std::string& original, int& count);
    std::string mountPoint(const std::string& escaped);
    std::string edid(std::string bytes);
    std::string bos(std::string bytes);
    std::string source(const std::string& escaped);

    bool replace_;
    Counts counts_;
    std::map<std::string, std::map<std::string, std::string>> words_; // stem -> original -> word
};

} // namespace Capture
