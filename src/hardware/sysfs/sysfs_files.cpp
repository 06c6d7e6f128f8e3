// The sysfs registry's confined file access: every path is resolved
// component by component below the root, symlinks included, and opened from
// the root's descriptor; attributes are read a page at most, listings in
// natural order.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace reg {

using namespace sysfs_detail;

SysfsRegistry::SysfsRegistry(std::string root, sysfs::SlowReads* reads)
    : root_(std::move(root)), reads_(reads ? reads : &sysfs::SlowReads::shared()) {
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    if (root_ == "/") root_.clear(); // "" stands for "/": paths are root_ + "/" + rel
    if (!root_.empty() && root_.front() != '/') {
        // A relative root is taken from the working directory once, so later
        // paths never depend on it.
        if (char* cwd = getcwd(nullptr, 0)) {
            root_ = join(cwd, root_);
            std::free(cwd);
        }
    }
    rootFd_ = open(root_.empty() ? "/" : root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) noteOpenFailure();
}

SysfsRegistry::~SysfsRegistry() {
    if (rootFd_ >= 0) close(rootFd_);
}

// ---- Filesystem access -------------------------------------------------------

std::string SysfsRegistry::abs(std::string_view rel) const {
    std::string out = root_;
    out += '/';
    out += rel;
    return out;
}

// A descriptor and a name for a path below the root: paths are walked from
// the root's descriptor, never again through the root's own path.
std::pair<int, std::string> SysfsRegistry::at(std::string_view rel) const {
    if (rootFd_ >= 0 && !rel.empty()) return {rootFd_, std::string(rel)};
    return {AT_FDCWD, abs(rel)};
}

// Opens a path the resolver has made canonical. Where the kernel offers it,
// the open itself is confined to the root too, so a tree that changes
// between resolving and opening still cannot lead outside.
int SysfsRegistry::openBelow(std::string_view rel, int flags) const {
    static std::atomic<bool> noOpenat2{false};
    if (rootFd_ >= 0 && !rel.empty() && !noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = std::uint64_t(flags);
        how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
        const std::string path(rel);
        const int fd = int(syscall(SYS_openat2, rootFd_, path.c_str(), &how, sizeof how));
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
        // Old kernels say ENOSYS; some seccomp filters say EPERM for any
        // syscall they do not know, which a plain open that works gives away.
        const bool unknown = errno == ENOSYS;
        const auto [dfd, name] = at(rel);
        const int plain = openat(dfd, name.c_str(), flags);
        if (unknown || plain >= 0) noOpenat2.store(true, std::memory_order_relaxed);
        return plain;
    }
    const auto [fd, name] = at(rel);
    return openat(fd, name.c_str(), flags);
}

const SysfsRegistry::Node& SysfsRegistry::node(const std::string& rel) {
    if (auto it = nodes_.find(rel); it != nodes_.end()) return it->second;
    Node n;
    const auto [fd, name] = at(rel);
    auto readLink = [&, fd = fd, &name = name] {
        char buf[4096];
        const ssize_t len = readlinkat(fd, name.c_str(), buf, sizeof buf);
        if (len <= 0 || std::size_t(len) >= sizeof buf) return false;
        n.type = Node::Link;
        n.target.assign(buf, std::size_t(len));
        return true;
    };
    // What a listing said about the entry saves the stat.
    const auto hint = typeHints_.find(rel);
    const unsigned char type =
        hint == typeHints_.end() ? static_cast<unsigned char>(DT_UNKNOWN) : hint->second;
    if (type == DT_DIR) {
        n.type = Node::Dir;
    } else if (type == DT_LNK && readLink()) {
    } else {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                readLink();
            else if (S_ISDIR(st.st_mode))
                n.type = Node::Dir;
            else if (S_ISREG(st.st_mode))
                n.type = Node::File;
            else
                n.type = Node::Other;
        }
    }
    if (trace_ && n.type == Node::Dir) trace_->dirs.insert(rel);
    if (trace_ && n.type == Node::Link) trace_->links.emplace(rel, n.target);
    return nodes_.emplace(rel, std::move(n)).first->second;
}

// Resolves every component below the root, symlinks included: ".." stops at
// the root and an absolute target starts again at the root, so the result
// never leaves it. Missing components and symlink loops give nothing.
std::optional<SysfsRegistry::Resolved> SysfsRegistry::resolve(std::string_view rel) {
    std::vector<std::string> todo; // components still to walk, last one first
    auto push = [&](std::string_view path) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= path.size()) {
            auto end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            if (end > start) parts.emplace_back(path.substr(start, end - start));
            start = end + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push(rel);
    std::string cur;
    Node::Type type = Node::Dir;
    int links = 0;
    while (!todo.empty()) {
        std::string c = std::move(todo.back());
        todo.pop_back();
        if (c == ".") continue;
        if (c == "..") {
            const auto slash = cur.rfind('/');
            cur.resize(slash == std::string::npos ? 0 : slash);
            type = Node::Dir;
            continue;
        }
        if (type != Node::Dir) return std::nullopt; // a file where a directory should be
        std::string next = join(cur, c);
        const Node& n = node(next);
        switch (n.type) {
        case Node::Missing:
            return std::nullopt;
        case Node::Link:
            if (++links > maxLinks) return std::nullopt;
            if (n.target.front() == '/') cur.clear();
            push(n.target);
            break;
        default:
            cur = std::move(next);
            type = n.type;
        }
    }
    return Resolved{std::move(cur), type};
}

std::optional<std::string> SysfsRegistry::dir(std::string_view rel) {
    auto r = resolve(rel);
    if (!r || r->type != Node::Dir) return std::nullopt;
    return std::move(r->path);
}

std::optional<std::string> SysfsRegistry::subdir(const std::string& dirPath,
                                                 std::string_view name) {
    return dir(join(dirPath, name));
}

// One attribute of a canonical directory: at most one page, the trailing
// newline dropped unless `raw` (binary attributes). A symlinked attribute
// resolves inside the tree; the final open never follows a link, and never
// blocks (FIFOs, devices).
std::optional<std::string> SysfsRegistry::read(const std::string& dirPath, std::string_view name,
                                               bool raw) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    std::string rel = join(dirPath, name);
    int fd = openBelow(rel, flags);
    if (fd < 0 && errno == ELOOP) {
        auto r = resolve(rel);
        if (!r || r->type != Node::File) return std::nullopt;
        rel = std::move(r->path);
        fd = openBelow(rel, flags);
    }
    if (fd < 0) {
        noteOpenFailure();
        return std::nullopt;
    }
    char buf[attributeMax];
    std::size_t n = 0;
    while (n < sizeof buf) {
        const ssize_t k = ::read(fd, buf + n, sizeof buf - n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            close(fd);
            return std::nullopt;
        }
        n += std::size_t(k);
        // A short read of a regular file is its end (sysfs hands out the whole
        // attribute at once), which saves the read that would return 0.
        if (k == 0 || n < sizeof buf) break;
    }
    // Attributes are regular files; an empty read from a FIFO in their place
    // is no value. Only an empty result needs the check.
    struct stat st;
    const bool regular = (n > 0 && !trace_) || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
    close(fd);
    if (!regular) return std::nullopt;
    std::string s(buf, n);
    if (trace_) trace_->files.insert_or_assign(rel, s);
    if (!raw && !s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::vector<std::string> SysfsRegistry::list(const std::string& dirPath) {
    std::vector<std::string> out;
    // A canonical directory, or one whose last component is not a link.
    const int fd = openBelow(dirPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        noteOpenFailure();
        return out;
    }
    if (trace_) trace_->dirs.insert(dirPath);
    alignas(8) char buf[32768];
    while (true) {
        const long k = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (k <= 0) break;
        for (long off = 0; off < k;) {
            const auto* d = reinterpret_cast<const dirent64*>(buf + off);
            off += d->d_reclen;
            const std::string_view n = d->d_name;
            if (n == "." || n == "..") continue;
            out.emplace_back(n);
            if (d->d_type != DT_UNKNOWN) typeHints_.emplace(join(dirPath, n), d->d_type);
        }
        // The kernel fills the buffer until the directory ends: room left
        // for another record means there is none, and the empty call is saved.
        if (std::size_t(k) + 512 < sizeof buf) break;
    }
    close(fd);
    std::sort(out.begin(), out.end(), sysfs::naturalLess);
    return out;
}

const std::vector<std::string>& SysfsRegistry::listing(int e) {
    if (!entries_[e].listing) entries_[e].listing = list(entries_[e].path);
    return *entries_[e].listing;
}

} // namespace reg
