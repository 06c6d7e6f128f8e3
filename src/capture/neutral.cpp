#include "capture/neutral.h"

#include "hardware/mount_paths.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace Capture {

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto end = std::min(line.find(' ', start), line.size());
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Files whose whole content names one device or volume and nothing else.
constexpr std::array<std::string_view, 3> serialFiles = {"serial", "serial_number", "wwid"};
constexpr std::array<std::string_view, 2> uuidFiles = {"uuid", "unique_id"};

} // namespace

std::string Neutral::word(const std::string& stem, const std::string& original, int& count) {
    auto& seen = words_[stem];
    const auto it = seen.find(original);
    if (it != seen.end()) return it->second;
    ++count;
    return seen[original] = stem + "-" + std::to_string(seen.size() + 1);
}

// "/media/alice/Work\040Files" -> "/media/user/volume-1": the volume root
// stays (the scan names volumes below it), the folders between become
// "user" and the label a neutral word.
std::string Neutral::mountPoint(const std::string& escaped) {
    std::string root;
    for (const char* r : {"/run/media/", "/media/", "/Volumes/"})
        if (escaped.starts_with(r)) {
            root = r;
            break;
        }
    std::string rest = escaped.substr(root.size());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    const auto slash = rest.rfind('/');
    const std::string label = slash == std::string::npos ? rest : rest.substr(slash + 1);
    ++counts_.mountPaths;
    return root + (slash == std::string::npos ? "" : "user/") +
           word("volume", label, counts_.labels);
}

// mountinfo: ID, parent ID, major:minor, root, mount point, options,
// optional fields, "-", type, source, super options.
std::string Neutral::mountinfo(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        auto f = fields(line);
        if (f.size() < 10 || !Hardware::isVolumePath(f[4])) continue;
        if (replace_) {
            f[4] = mountPoint(f[4]);
            if (f[3] != "/") f[3] = "/";
            const auto dash = std::find(f.begin() + 6, f.end(), "-");
            // The source names a device node; anything else (a network
            // share, a label) is no business of the report.
            if (dash != f.end() && dash + 2 < f.end() && !dash[2].starts_with("/dev/"))
                dash[2] = "none";
        }
        std::string kept;
        for (const auto& x : f)
            kept += (kept.empty() ? "" : " ") + x;
        out += kept + "\n";
    }
    return out;
}

// E-EDID base block: the ID serial number at bytes 12-15, and display
// descriptors (54, 72, 90, 108) of tag 0xFF with the serial number as text;
// the block's checksum made right again.
std::string Neutral::edid(std::string b) {
    if (b.size() < 128) return b;
    bool changed = false;
    if (b.compare(12, 4, std::string(4, '\0')) != 0) {
        b.replace(12, 4, std::string(4, '\0'));
        changed = true;
    }
    for (std::size_t o : {54, 72, 90, 108})
        if (b[o] == 0 && b[o + 1] == 0 && static_cast<unsigned char>(b[o + 3]) == 0xff) {
            b.replace(o + 5, 13, "0\n           ");
            changed = true;
        }
    if (!changed) return b;
    ++counts_.serials;
    unsigned char sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(b[i]));
    b[127] = static_cast<char>(static_cast<unsigned char>(-sum));
    return b;
}

std::string Neutral::file(const std::string& path, const std::string& bytes) {
    if (!replace_) return bytes;
    const std::string_view name = baseName(path);
    if (name == "edid") return edid(bytes);
    const bool newline = !bytes.empty() && bytes.back() == '\n';
    const std::string value = newline ? bytes.substr(0, bytes.size() - 1) : bytes;
    if (value.empty()) return bytes;
    const auto is = [&](const auto& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::string replaced;
    if (is(serialFiles))
        replaced = word("serial", value, counts_.serials);
    else if (is(uuidFiles))
        replaced = word("uuid", value, counts_.uuids);
    else
        return bytes;
    return replaced + (newline ? "\n" : "");
}

} // namespace Capture
