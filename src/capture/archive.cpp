/*
 * Writes a gzip-compressed tar stream. Each member is a 512-byte ustar header, then its bytes,
 * then zero padding to the next 512-byte boundary. A pax "x" member comes first when the path or
 * link target is longer than 99 bytes. `put` records the first write error and skips every later
 * write. `close` adds the two zero end blocks and reports the first failure's errno.
 */
#include "capture/archive.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace Capture {

namespace {

constexpr std::size_t block = 512;

// "<length> <key>=<value>\n", the length counting itself.
std::string paxRecord(const std::string& key, const std::string& value) {
    const std::size_t body = 1 + key.size() + 1 + value.size() + 1;
    // The length counts its own digits, so it is found by iteration: key "path" with a 100-byte
    // value gives body 107; trying 108 gives 3+107=110, which holds.
    std::size_t len = body + 1;
    while (std::to_string(len).size() + body != len)
        len = std::to_string(len).size() + body;
    return std::to_string(len) + " " + key + "=" + value + "\n";
}

// A number in octal digits filling all but the field's last byte (NUL).
void octal(char* field, std::size_t size, std::uint64_t v) {
    // Fills from right to left, with digits in all but the last byte: mode 0644 in an 8-byte field
    // becomes "0000644" and a NUL.
    for (std::size_t i = size - 1; i-- > 0; v >>= 3)
        field[i] = char('0' + (v & 7));
    field[size - 1] = 0;
}

} // namespace

Archive::~Archive() {
    if (gz_) gzclose(static_cast<gzFile>(gz_));
}

bool Archive::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return false;
    gz_ = gzdopen(fd, "wb9");
    if (!gz_) {
        // errno is kept across close so the caller sees the gzdopen reason, and a zero errno
        // becomes ENOMEM.
        const int e = errno ? errno : ENOMEM;
        ::close(fd);
        errno = e;
        return false;
    }
    mtime_ = std::time(nullptr);
    return true;
}

void Archive::put(const void* data, std::size_t size) {
    if (failed_ || size == 0) return;
    errno = 0;
    if (gzwrite(static_cast<gzFile>(gz_), data, unsigned(size)) != int(size)) {
        failed_ = true;
        error_ = errno;
    }
}

void Archive::member(char type, const std::string& path, const std::string& linkTarget,
                     const std::string& bytes, unsigned mode) {
    // A name that does not fit ustar's 100 bytes, or a link target that does
    // not, goes in a pax header before the member.
    std::string pax;
    if (path.size() > 99) pax += paxRecord("path", path);
    if (linkTarget.size() > 99) pax += paxRecord("linkpath", linkTarget);
    // The pax header is a member written by this same routine, and its short name never needs a
    // header of its own.
    if (!pax.empty()) member('x', "PaxHeader", "", pax, 0644);

    char h[block] = {};
    std::memcpy(h, path.data(), std::min<std::size_t>(path.size(), 99));
    octal(h + 100, 8, mode);
    octal(h + 108, 8, 0);
    octal(h + 116, 8, 0);
    octal(h + 124, 12, bytes.size());
    octal(h + 136, 12, std::uint64_t(mtime_));
    // While summing, the checksum field counts as eight spaces, as ustar requires; snprintf then
    // writes six octal digits and a NUL and leaves the final space.
    std::memset(h + 148, ' ', 8);
    h[156] = type;
    std::memcpy(h + 157, linkTarget.data(), std::min<std::size_t>(linkTarget.size(), 99));
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 265, "root", 4);
    std::memcpy(h + 297, "root", 4);
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    put(h, block);
    put(bytes.data(), bytes.size());
    static const char zeros[block] = {};
    // A 700-byte file gets (512 − 188) % 512 = 324 zero bytes to reach 1024; a size that is a
    // multiple of 512 gets none.
    put(zeros, (block - bytes.size() % block) % block);
}

void Archive::dir(const std::string& path) {
    // Directory members carry a trailing "/" in their name.
    member('5', path + "/", "", "", 0755);
}

void Archive::file(const std::string& path, const std::string& bytes) {
    member('0', path, "", bytes, 0644);
}

void Archive::link(const std::string& path, const std::string& target) {
    member('2', path, target, "", 0777);
}

bool Archive::close() {
    static const char zeros[2 * block] = {};
    // The two zero blocks that end a tar archive are written before gzclose flushes.
    put(zeros, sizeof zeros);
    if (!gz_) return false;
    errno = 0;
    const int rc = gzclose(static_cast<gzFile>(gz_));
    gz_ = nullptr;
    // A gzclose failure is recorded only when no earlier write failed, so errno reports the first
    // error.
    if (rc != Z_OK && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    errno = error_;
    return !failed_;
}

} // namespace Capture
