// The sysfs registry's block devices ("IOMedia", with their holders) and the
// mount table from proc/self/mountinfo, each record naming the kernel's
// block device.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"

#include <libmount/libmount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A bad mountinfo line is skipped; the rest of the table still counts.
int skipBadLine(libmnt_table*, const char*, int) {
    return 1;
}

} // namespace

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
    // libmount guesses the table's format from its first line, so a garbage
    // first line would make it read every mountinfo line as an fstab line.
    // Only lines that begin with the two mount IDs reach it.
    std::string text, kept;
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
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        const auto sp1 = line.find(' ');
        const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 != std::string_view::npos && sysfs::parseDecimal(line.substr(0, sp1)) &&
            sysfs::parseDecimal(line.substr(sp1 + 1, sp2 - sp1 - 1)) &&
            line.find('\0') == std::string_view::npos) {
            kept.append(line);
            kept += '\n';
        }
        start = end + 1;
    }
    if (kept.empty()) return out;
    FILE* f = fmemopen(kept.data(), kept.size(), "r");
    if (!f) return out;
    libmnt_table* tb = mnt_new_table();
    if (!tb) {
        std::fclose(f);
        return out;
    }
    mnt_table_set_parser_errcb(tb, skipBadLine);
    mnt_table_parse_stream(tb, f, sysfs::MountInfo.data());
    std::fclose(f);

    std::map<dev_t, std::optional<std::string>> names;
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (it && mnt_table_next_fs(tb, it, &fs) == 0) {
        const char* target = mnt_fs_get_target(fs);
        const char* source = mnt_fs_get_source(fs);
        MountRecord m{source ? source : "", target ? target : ""};
        // The kernel's name of the mounted block device, from its numbers.
        const dev_t dev = mnt_fs_get_devno(fs);
        if (major(dev) != 0) {
            auto [slot, fresh] = names.try_emplace(dev);
            if (fresh) {
                const auto path = dir(join(sysfs::DevBlock, std::to_string(major(dev)) + ":" +
                                                                std::to_string(minor(dev))));
                if (path && !path->empty())
                    slot->second = std::string(sysfs::DevPrefix) + std::string(baseName(*path));
            }
            if (slot->second) m.from = *slot->second;
        }
        out.push_back(std::move(m));
    }
    mnt_free_iter(it);
    mnt_unref_table(tb);
    return out;
}

} // namespace reg
