#pragma once
// A throw-away directory tree for the sysfs backend's tests: files end in a
// newline like the kernel's, links are relative like the kernel's unless a
// test asks for a raw target. Removed with everything in it when destroyed.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

struct open_how;

// A stand-in for the openat2 system call that says it is missing, as old
// kernels and some seccomp filters do: the registry then walks paths by hand.
inline long noOpenat2(int, const char*, open_how*, std::size_t) {
    errno = ENOSYS;
    return -1;
}

class Tree {
public:
    Tree() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "plugscope-tree-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        base_ = templ;
        root_ = base_ / "root";
        std::filesystem::create_directories(root_);
    }
    ~Tree() {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // The root the registry reads; `outside()` is a directory beside it.
    std::string root() const { return root_.string(); }
    std::filesystem::path outside() const { return base_; }
    std::filesystem::path path(const std::string& rel) const { return root_ / rel; }

    void dir(const std::string& rel) { std::filesystem::create_directories(path(rel)); }
    // A value file; `newline` false writes the bytes exactly.
    void file(const std::string& rel, const std::string& value, bool newline = true) {
        std::filesystem::create_directories(path(rel).parent_path());
        std::ofstream(path(rel), std::ios::binary | std::ios::trunc)
            << value << (newline ? "\n" : "");
    }
    // A link at `rel` to `target` (below the root), written relative.
    void link(const std::string& rel, const std::string& target) {
        const auto at = path(rel);
        std::filesystem::create_directories(at.parent_path());
        rawLink(rel, std::filesystem::relative(path(target), at.parent_path()).string());
    }
    // A link with exactly this target text.
    void rawLink(const std::string& rel, const std::string& target) {
        const auto at = path(rel);
        std::filesystem::create_directories(at.parent_path());
        std::error_code ec;
        std::filesystem::remove(at, ec);
        std::filesystem::create_symlink(target, at);
    }
    void remove(const std::string& rel) {
        std::error_code ec;
        std::filesystem::remove_all(path(rel), ec);
    }

private:
    std::filesystem::path base_, root_;
};
