#include "hardware/sysfs/below.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace sysfs {

namespace {

constexpr int maxLinks = 40;             // as the kernel's own limit
constexpr std::size_t maxPath = 1 << 16; // components walked in all, links included

// Closes the directories of a walk, whatever way it ends.
struct Walked {
    std::vector<int> fds;
    ~Walked() { clear(); }
    void clear() {
        for (int fd : fds)
            close(fd);
        fds.clear();
    }
};

} // namespace

long systemOpenat2(int dirfd, const char* path, open_how* how, std::size_t size) {
    return syscall(SYS_openat2, dirfd, path, how, size);
}

int openBelowByHand(int rootFd, std::string_view rel, int flags) {
    std::vector<std::string> todo; // components still to walk, the next one last
    std::size_t walked = 0;
    auto push = [&](std::string_view path) {
        const std::size_t before = todo.size();
        std::size_t start = 0;
        while (start <= path.size()) {
            auto end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            if (end > start) todo.emplace_back(path.substr(start, end - start));
            start = end + 1;
        }
        std::reverse(todo.begin() + std::ptrdiff_t(before), todo.end());
    };
    push(rel);
    Walked dirs; // below the root, innermost last; the root itself is rootFd
    int links = 0;
    while (!todo.empty()) {
        const std::string c = std::move(todo.back());
        todo.pop_back();
        if (++walked > maxPath) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (c == ".") continue;
        if (c == "..") {
            // Back along our own descriptors: a directory moved elsewhere
            // meanwhile cannot take ".." out of the root.
            if (!dirs.fds.empty()) {
                close(dirs.fds.back());
                dirs.fds.pop_back();
            }
            continue;
        }
        const int at = dirs.fds.empty() ? rootFd : dirs.fds.back();
        char target[4096];
        ssize_t length;
        if (todo.empty()) {
            const int fd = openat(at, c.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
            // A final link says ELOOP, or ENOTDIR where a directory is asked for.
            if (fd >= 0 || (flags & O_NOFOLLOW) || (errno != ELOOP && errno != ENOTDIR)) return fd;
            const int error = errno;
            length = readlinkat(at, c.c_str(), target, sizeof target);
            if (length < 0) {
                errno = error; // no link after all
                return -1;
            }
        } else {
            const int fd = openat(at, c.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return -1;
            struct stat st;
            if (fstat(fd, &st) != 0) {
                close(fd);
                return -1;
            }
            if (S_ISDIR(st.st_mode)) {
                dirs.fds.push_back(fd);
                continue;
            }
            if (!S_ISLNK(st.st_mode)) {
                close(fd);
                errno = ENOTDIR;
                return -1;
            }
            // The link this descriptor holds, not whatever has its name now.
            length = readlinkat(fd, "", target, sizeof target);
            close(fd);
        }
        if (length < 0) return -1;
        if (length == 0 || std::size_t(length) >= sizeof target) {
            errno = ENOENT;
            return -1;
        }
        if (++links > maxLinks) {
            errno = ELOOP;
            return -1;
        }
        if (target[0] == '/') dirs.clear();
        push(std::string_view(target, std::size_t(length)));
    }
    // An empty path, or one that ends at the root or with "..": the
    // directory reached, opened afresh.
    return openat(dirs.fds.empty() ? rootFd : dirs.fds.back(), ".", flags | O_CLOEXEC);
}

int openBelow(int rootFd, std::string_view rel, int flags, Openat2& openat2) {
    if (openat2) {
        open_how how{};
        how.flags = std::uint64_t(flags | O_CLOEXEC);
        how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
        const std::string path(rel);
        const int fd = int(openat2(rootFd, path.c_str(), &how, sizeof how));
        // Old kernels say ENOSYS; some seccomp filters say EPERM for any call
        // they do not know. A real EPERM the walk by hand meets again.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
        if (errno == ENOSYS) openat2 = nullptr;
    }
    return openBelowByHand(rootFd, rel, flags);
}

} // namespace sysfs
