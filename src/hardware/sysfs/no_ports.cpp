/*
 * Tells the user on standard error why a scan found no USB-C ports. look opens sys/class/typec
 * below the root the way the scan would and sorts it into missing, empty or unreadable. line turns
 * that state into one translated message, and sayingOnce attaches this to the first call of a
 * scan.
 */
#include "hardware/sysfs/no_ports.h"

#include "model/lang.h"
#include "model/utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace NoPorts {

namespace {

// Trailing slashes are dropped first, so "/" gives "/sys/class/typec" and "/x/" gives
// "/x/sys/class/typec", with no doubled slash.
std::string classDir(const std::string& root) {
    std::string dir = root;
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir + "/sys/class/typec";
}

// sys/class/typec opened below `root` as the scan reads it: links resolve
// inside the root ("/" is the root, ".." stops there). Where the kernel
// cannot confine the open, no link is followed at all.
int openClass(const std::string& root) {
    // An empty root means the filesystem root; O_PATH is enough because this descriptor only
    // anchors relative lookups.
    const int rootFd = ::open(root.empty() ? "/" : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return -1;
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    open_how how{};
    how.flags = flags;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    int fd = int(syscall(SYS_openat2, rootFd, "sys/class/typec", &how, sizeof how));
    // When openat2 is missing or refused, each of the three components is opened with O_NOFOLLOW,
    // so a link anywhere on the way makes the open fail instead of being followed.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        fd = rootFd;
        for (const char* part : {"sys", "class", "typec"}) {
            const int next = ::openat(fd, part, flags | O_NOFOLLOW);
            // Each step's directory is closed once the next is opened; rootFd itself is left for
            // the single close after the loop.
            if (fd != rootFd) ::close(fd);
            fd = next;
            if (fd < 0) break;
        }
    }
    ::close(rootFd);
    return fd;
}

} // namespace

Typec look(const std::string& root) {
    const int fd = openClass(root);
    // Any failure to open, at the root or further down, is reported as Missing.
    if (fd < 0) return Typec::Missing;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return Typec::Unreadable;
    }
    bool empty = true;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    ::closedir(d);
    return empty ? Typec::Empty : Typec::Unreadable;
}

std::string line(Typec state, const std::string& dir) {
    std::string shown;
    for (char c : text::validUtf8(dir)) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL become '?', so the shown path can neither break the line nor
        // send terminal controls.
        shown += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    std::string why;
    switch (state) {
    case Typec::Missing:
        why = i18n::fill(i18n::tr("%1 is missing (the kernel's USB Type-C class is not loaded) and "
                                  "the firmware marks no USB port as external"),
                         {shown});
        break;
    case Typec::Empty:
        why = i18n::fill(i18n::tr("%1 is empty and the firmware marks no USB port as external"),
                         {shown});
        break;
    case Typec::Unreadable:
        why = i18n::fill(i18n::tr("%1 holds no readable port"), {shown});
        break;
    }
    return "plugscope: " +
           i18n::fill(i18n::tr("no USB-C ports found: %1; see the README, section \"%2\""),
                      {why, readmeSection}) +
           "\n";
}

std::string line(const std::string& root) {
    return line(look(root), classDir(root));
}

std::function<std::vector<PortState>()> sayingOnce(std::function<std::vector<PortState>()> scan,
                                                   std::string root) {
    return [scan = std::move(scan), root = std::move(root), first = true]() mutable {
        std::vector<PortState> ports = scan();
        // std::exchange clears the flag on the first call whatever that call finds, so if the
        // first scan found ports, a later empty scan still prints nothing.
        if (std::exchange(first, false) && ports.empty()) std::fputs(line(root).c_str(), stderr);
        return ports;
    };
}

} // namespace NoPorts
