// The sysfs registry's block devices ("IOMedia", with their holders) and the
// mount table from proc/self/mountinfo, each record naming the kernel's
// block device.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"

#include "hardware/sysfs/parse.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace reg {

using namespace sysfs_detail;

void SysfsRegistry::loadMedia() {
    if (media_) return;
    media_.emplace();
    const auto blocks = dir(sysfs::BlockClass);
    if (!blocks) return;
    for (const auto& name : list(*blocks)) {
        const auto path = subdir(*blocks, name);
        if (!path) continue;
        const int before = int(entries_.size());
        const int id = add(Kind::Media, name, *path);
        if (id >= before) media_->push_back(id);
    }
}

// The block devices that hold this one (device-mapper volumes over it).
std::vector<int> SysfsRegistry::holders(int e) {
    std::vector<int> out;
    if (entries_[e].kind != Kind::Media) return out;
    const std::string h = join(entries_[e].path, sysfs::Holders);
    for (const auto& name : list(h)) {
        const auto path = subdir(h, name);
        if (!path) continue;
        const auto it = byPath_.find(*path);
        if (it == byPath_.end() || entries_[it->second].kind != Kind::Media) continue;
        if (std::find(out.begin(), out.end(), it->second) == out.end()) out.push_back(it->second);
    }
    return out;
}

// ---- Mount table -------------------------------------------------------------

std::vector<MountRecord> SysfsRegistry::mounts() {
    std::vector<MountRecord> out;
    const auto r = resolve(sysfs::MountInfo);
    if (!r || r->type != Node::File) return out;
    const int fd = openBelow(r->path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        noteOpenFailure();
        return out;
    }
    std::string text;
    char buf[65536];
    // A real table is tens of kilobytes; a file in a captured tree that goes
    // on and on is cut off at a bound no machine reaches.
    constexpr std::size_t maxTable = 16 << 20;
    for (ssize_t k; text.size() < maxTable && (k = ::read(fd, buf, sizeof buf)) != 0;) {
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) break;
        text.append(buf, std::size_t(k));
    }
    close(fd);
    if (trace_) trace_->mountinfo = text;

    std::map<std::pair<std::uint32_t, std::uint32_t>, std::optional<std::string>> names;
    // A line that is not a mount is skipped; the rest of the table still counts.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        auto line = sysfs::parseMountinfoLine(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (!line) continue;
        MountRecord m{std::move(line->source), std::move(line->target)};
        // The kernel's name of the mounted block device, from its numbers.
        if (line->major != 0) {
            auto [slot, fresh] = names.try_emplace({line->major, line->minor});
            if (fresh) {
                const auto path = dir(join(sysfs::DevBlock, std::to_string(line->major) + ":" +
                                                                std::to_string(line->minor)));
                if (path && !path->empty())
                    slot->second = std::string(sysfs::DevPrefix) + std::string(baseName(*path));
            }
            if (slot->second) m.from = *slot->second;
        }
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace reg
