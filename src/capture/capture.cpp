#include "capture/capture.h"

#include "capture/archive.h"
#include "hardware/hardware.h"
#include "hardware/sysfs/no_ports.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "model/lang.h"
#include "model/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Capture {

namespace {

constexpr const char* mountInfo = "proc/self/mountinfo";

std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A link's target as a path relative to the link's folder, when it stays
// inside the tree: an absolute target counts from the root (as the scan
// reads it), and ".." above the root leads out.
std::optional<std::string> inside(const std::string& link, const std::string& target) {
    std::vector<std::string> at = parts(link);
    at.pop_back(); // the link's own name
    std::vector<std::string> to = target.starts_with('/') ? std::vector<std::string>{} : at;
    for (const auto& c : parts(target)) {
        if (c == ".") continue;
        if (c == "..") {
            if (to.empty()) return std::nullopt;
            to.pop_back();
        } else {
            to.push_back(c);
        }
    }
    if (to.empty()) return std::nullopt; // the root itself
    std::size_t same = 0;
    while (same < at.size() && same < to.size() && at[same] == to[same])
        ++same;
    std::string rel;
    for (std::size_t i = same; i < at.size(); ++i)
        rel += "../";
    for (std::size_t i = same; i < to.size(); ++i)
        rel += to[i] + (i + 1 < to.size() ? "/" : "");
    return rel;
}

bool put(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stderr) == text.size();
}

// "3 files": n put into the catalogue's plural form for it.
std::string count(std::size_t n, const std::string& form) {
    return i18n::fill(form, {std::to_string(n)});
}

} // namespace

Members take(const std::string& root, bool keepNames) {
    reg::Trace trace;
    std::vector<PortState> ports;
    Members m;
    {
        reg::SysfsRegistry registry(root);
        registry.trace(&trace);
        ports = Hardware::scan(registry, Hardware::Ids::Read);
        m.starved = registry.starved();
    }
    m.noPorts = ports.empty();
    Neutral neutral(!keepNames);
    // The mount table is kept at its own name; what proc/self leads to on a
    // live machine (the reading process's folder) is not.
    const auto own = [](const std::string& p) { return p == "proc" || p.starts_with("proc/"); };
    for (const auto& d : trace.dirs)
        if (!d.empty() && !own(d)) m.dirs.insert(d);
    for (const auto& [path, bytes] : trace.files)
        if (!own(path)) m.files.emplace(path, neutral.file(path, bytes));
    for (const auto& [path, target] : trace.links)
        if (!own(path))
            if (const auto rel = inside(path, target)) m.links.emplace(path, *rel);
    if (trace.mountinfo) m.files.emplace(mountInfo, neutral.mountinfo(*trace.mountinfo));
    m.replaced = neutral.counts();
    return m;
}

bool write(const std::string& path, const Members& m) {
    Archive a;
    if (!a.open(path)) return false;
    // What could not be written whole is removed again, if it is a file of
    // its own (never a device such as /dev/full).
    struct stat st {};
    const bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    for (const auto& d : m.dirs)
        a.dir(d);
    for (const auto& [p, bytes] : m.files)
        a.file(p, bytes);
    // Links last: nothing is ever unpacked through one.
    for (const auto& [p, target] : m.links)
        a.link(p, target);
    if (a.close()) return true;
    const int e = errno;
    if (regular) ::unlink(path.c_str());
    errno = e;
    return false;
}

int run(const std::string& path, bool keepNames) {
    const std::string root = Hardware::root();
    const Members m = take(root, keepNames);
    // Out of descriptors or memory the scan read less than there is: no
    // archive rather than one that misses files.
    if (m.starved) {
        put("plugscope: " + i18n::tr("could not read the devices") + ": " +
            std::strerror(m.starved) + "\n");
        return 1;
    }
    const std::string shown = text::controlsReplaced(path);
    errno = 0;
    if (!write(path, m)) {
        const int e = errno;
        put("plugscope: " + i18n::fill(i18n::tr("cannot write \"%1\""), {shown}) +
            (e ? std::string(": ") + std::strerror(e) : std::string()) + "\n");
        return 1;
    }
    put("plugscope: " +
        i18n::fill(i18n::tr("wrote \"%1\" (%2, %3, %4 from %5)"),
                   {shown, count(m.files.size(), i18n::trn("%1 file", "%1 files", m.files.size())),
                    count(m.dirs.size(), i18n::trn("%1 folder", "%1 folders", m.dirs.size())),
                    count(m.links.size(), i18n::trn("%1 link", "%1 links", m.links.size())),
                    text::controlsReplaced(root)}) +
        "\n");
    const auto& r = m.replaced;
    if (keepNames) {
        put("plugscope: " +
            i18n::tr("names, serial numbers and mount paths kept as they are (--keep-names)") +
            "\n");
    } else if (r.total() == 0) {
        put("plugscope: " + i18n::tr("found nothing private, replaced nothing") + "\n");
    } else {
        std::vector<std::string> what;
        if (r.labels)
            what.push_back(
                count(r.labels, i18n::trn("%1 volume label", "%1 volume labels", r.labels)));
        if (r.mountPaths)
            what.push_back(
                count(r.mountPaths, i18n::trn("%1 mount path", "%1 mount paths", r.mountPaths)));
        if (r.serials)
            what.push_back(
                count(r.serials, i18n::trn("%1 serial number", "%1 serial numbers", r.serials)));
        if (r.uuids) what.push_back(count(r.uuids, i18n::trn("%1 UUID", "%1 UUIDs", r.uuids)));
        if (r.devices)
            what.push_back(
                count(r.devices, i18n::trn("%1 device name", "%1 device names", r.devices)));
        if (r.sources)
            what.push_back(
                count(r.sources, i18n::trn("%1 mount source", "%1 mount sources", r.sources)));
        if (r.options)
            what.push_back(count(r.options, i18n::trn("%1 line of mount options",
                                                      "%1 lines of mount options", r.options)));
        if (r.containerIds)
            what.push_back(count(r.containerIds,
                                 i18n::trn("%1 Container ID", "%1 Container IDs", r.containerIds)));
        std::string list;
        for (const auto& w : what)
            list += (list.empty() ? "" : ", ") + w;
        put("plugscope: " +
            i18n::fill(i18n::tr("replaced by neutral words: %1 (--keep-names keeps them)"),
                       {list}) +
            "\n");
    }
    if (m.noPorts) put(NoPorts::line(root));
    return 0;
}

} // namespace Capture
