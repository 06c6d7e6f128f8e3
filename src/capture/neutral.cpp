#include "capture/neutral.h"

#include "hardware/mount_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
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

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        const auto end = std::min(s.find(sep, start), s.size());
        out.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Text that looks like a UUID or a file system's serial number: runs of hex
// digits joined by "-", at least two of them and eight digits in all
// ("7A3F-19C2", "6f1c2b7e-4a3d-..."), or one run of sixteen or more.
bool uuidShaped(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (!hex(s[i])) {
            ++i;
            continue;
        }
        std::size_t groups = 0, digits = 0, j = i;
        while (true) {
            std::size_t k = j;
            while (k < s.size() && hex(s[k]))
                ++k;
            ++groups;
            digits += k - j;
            j = k;
            if (j + 1 < s.size() && s[j] == '-' && hex(s[j + 1]))
                ++j;
            else
                break;
        }
        if ((groups >= 2 && digits >= 8) || digits >= 16) return true;
        i = j + 1;
    }
    return false;
}

// "ro" when the comma-separated options say so, else "rw"; true in `valued`
// when any option carries a value (a user, a host, a subvolume).
std::string readOnly(const std::string& options, bool& valued) {
    bool ro = false;
    for (const auto& o : split(options, ',')) {
        ro |= o == "ro";
        valued |= o.find('=') != std::string::npos;
    }
    return ro ? "ro" : "rw";
}

// Files whose whole content names one device or volume and nothing else.
constexpr std::array<std::string_view, 3> serialFiles = {"serial", "serial_number", "wwid"};
constexpr std::array<std::string_view, 2> uuidFiles = {"uuid", "unique_id"};

// Binary Object Store: 5-byte header, then capabilities (bLength, type 0x10,
// capability type); the Container ID capability (type 4) carries the
// device's 16-byte UUID after a reserved byte.
constexpr std::size_t bosHeader = 5;
constexpr unsigned char containerId = 0x04;
constexpr std::size_t containerIdSize = 20;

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

// A mount source: a device node by its kernel name ("/dev/sda1") stays, as
// the scan falls back on it; device-mapper names, /dev/disk/by-* links and
// UUID-shaped names become neutral words, and a source that is no device
// node (a share, "//nas/alice") becomes "none".
std::string Neutral::source(const std::string& s) {
    if (!s.starts_with("/dev/")) {
        if (s != "none") word("source", s, counts_.sources);
        return "none";
    }
    const auto parts = split(std::string_view(s).substr(5), '/');
    if (parts.size() == 1 && !uuidShaped(parts[0])) return s;
    std::string out = "/dev";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& c = parts[i];
        const std::string_view in = i ? std::string_view(parts[i - 1]) : std::string_view();
        if (i + 1 < parts.size() && (c == "mapper" || c == "disk" || c.starts_with("by-")))
            out += "/" + c;
        else if (in == "by-label" || in == "by-partlabel")
            out += "/" + word("volume", c, counts_.labels);
        else if (in == "by-uuid" || in == "by-partuuid")
            out += "/" + word("uuid", c, counts_.uuids);
        else
            out += "/" + word("device", c, counts_.devices);
    }
    return out;
}

// mountinfo: ID, parent ID, major:minor, root, mount point, options,
// optional fields, "-", type, source, super options. The scan reads the
// device numbers, the mount point and the source; the root becomes "/",
// the optional fields go, and both option lists shrink to "rw" or "ro".
std::string Neutral::mountinfo(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const auto f = fields(line);
        if (f.size() < 10 || !Hardware::isVolumePath(f[4])) continue;
        const auto dash = std::find(f.begin() + 6, f.end(), "-");
        if (dash == f.end() || dash + 2 >= f.end()) continue;
        if (!replace_) {
            out += line + "\n";
            continue;
        }
        bool valued = f[3] != "/";
        const std::string options = readOnly(f[5], valued);
        const std::string super = readOnly(dash + 3 < f.end() ? dash[3] : "", valued);
        if (valued) ++counts_.options;
        out += f[0] + " " + f[1] + " " + f[2] + " / " + mountPoint(f[4]) + " " + options + " - " +
               dash[1] + " " + source(dash[2]) + " " + super + "\n";
    }
    return out;
}

// Each Container ID capability's UUID set to zeros; the rest of the store
// as it was, however it is cut.
std::string Neutral::bos(std::string b) {
    if (b.size() < bosHeader || b[0] != char(bosHeader) || b[1] != 0x0F) return b;
    for (std::size_t at = bosHeader; at + 3 <= b.size();) {
        const std::size_t length = static_cast<unsigned char>(b[at]);
        if (length < 3) break;
        if (b[at + 1] == 0x10 && static_cast<unsigned char>(b[at + 2]) == containerId &&
            length >= containerIdSize && at + containerIdSize <= b.size()) {
            const std::string id = b.substr(at + 4, 16);
            if (id != std::string(16, '\0')) {
                word("container", id, counts_.containerIds);
                b.replace(at + 4, 16, std::string(16, '\0'));
            }
        }
        at += length;
    }
    return b;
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
    if (name == "bos_descriptors") return bos(bytes);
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
    else if (name == "name" && path.ends_with("/dm/name"))
        replaced = word("device", value, counts_.devices);
    else
        return bytes;
    return replaced + (newline ? "\n" : "");
}

} // namespace Capture
