#pragma once
// Opening a path below a root directory's descriptor so that nothing outside
// the root is ever opened, even while the tree changes under the walk: ".."
// stops at the root, a symlink's absolute target starts again at the root,
// and no link (magic ones in /proc included) leads anywhere else. The kernel
// does this in openat2 (RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS); where that
// call is missing (old kernels, seccomp filters that answer ENOSYS or EPERM)
// the path is walked by hand, one component at a time, with the same result.
//
// Used by: the sysfs registry (sysfs_files.cpp), its slow reads
// (sysfs_usb.cpp) and the no-ports line (no_ports.cpp). Internal to the backend.

#include <cstddef>
#include <string_view>

struct open_how;

namespace sysfs {

// The openat2 system call, or a stand-in for it (tests inject one that says
// ENOSYS, as a seccomp filter does).
using Openat2 = long (*)(int dirfd, const char* path, open_how* how, std::size_t size);
long systemOpenat2(int dirfd, const char* path, open_how* how, std::size_t size);

// `rel` below `rootFd` opened with `flags` (O_CLOEXEC is added); -1 with errno
// when it cannot be. Sets `openat2` to nullptr once the call proves missing,
// so later opens go straight to the walk by hand.
int openBelow(int rootFd, std::string_view rel, int flags, Openat2& openat2);

// The walk by hand: every directory opened with O_NOFOLLOW from the one
// before it, each symlink read and its target walked the same way (at most
// 40 of them), ".." taken back along the directories already opened, never
// through the tree. A final symlink is followed unless `flags` has O_NOFOLLOW
// (then ELOOP, as open gives).
int openBelowByHand(int rootFd, std::string_view rel, int flags);

} // namespace sysfs
