#pragma once
// A gzip-compressed tar archive (POSIX ustar, with pax headers for the long
// paths and link targets sysfs is full of), written member by member.

#include <cstdint>
#include <string>

namespace Capture {

class Archive {
public:
    Archive() = default;
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Creates or truncates `path`; false (errno set) when it cannot.
    bool open(const std::string& path);
    // Members: paths relative, without a leading "/".
    void dir(const std::string& path);
    void file(const std::string& path, const std::string& bytes);
    void link(const std::string& path, const std::string& target);
    // Ends the archive and the file; false (errno set where known) when
    // anything could not be written.
    bool close();

private:
    void member(char type, const std::string& path, const std::string& linkTarget,
                const std::string& bytes, unsigned mode);
    void put(const void* data, std::size_t size);

    void* gz_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
    std::int64_t mtime_ = 0;
};

} // namespace Capture
