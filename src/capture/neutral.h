#pragma once
// A capture's private words replaced by neutral ones: volume labels and mount
// paths in the mount table, serial numbers and UUIDs in the files that hold
// them, a monitor's serial number in its EDID. The same original always gets
// the same word ("volume-1", "serial-2"), so what belongs together still does.

#include <map>
#include <string>

namespace Capture {

class Neutral {
public:
    // With `replace` false, the same selection of lines, unchanged.
    explicit Neutral(bool replace) : replace_(replace) {}

    // The mount table's lines for volumes (mount points below /media/,
    // /run/media/ and /Volumes/); every other line is left out.
    std::string mountinfo(const std::string& text);
    // A file's bytes as the capture keeps them; `path` relative to the root.
    std::string file(const std::string& path, const std::string& bytes);

    // What was replaced: distinct originals, and mount points rewritten.
    struct Counts {
        int labels = 0, mountPaths = 0, serials = 0, uuids = 0;
        int total() const { return labels + mountPaths + serials + uuids; }
    };
    const Counts& counts() const { return counts_; }

private:
    std::string word(const std::string& stem, const std::string& original, int& count);
    std::string mountPoint(const std::string& escaped);
    std::string edid(std::string bytes);

    bool replace_;
    Counts counts_;
    std::map<std::string, std::map<std::string, std::string>> words_; // stem -> original -> word
};

} // namespace Capture
