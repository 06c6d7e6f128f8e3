#pragma once
// Shared-memory pixel buffers for one surface: ARGB8888, which on a
// little-endian machine has the byte layout of QImage's
// Format_ARGB32_Premultiplied. Two of them, so one can be drawn while the
// compositor still reads the other.

#include <cstdint>
#include <memory>

struct wl_shm;
struct wl_buffer;

namespace wayland {

class Buffer {
public:
    // None when the memory cannot be had.
    static std::unique_ptr<Buffer> make(wl_shm* shm, int width, int height);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    std::uint8_t* data() const { return data_; }
    int width() const { return w_; }
    int height() const { return h_; }
    int stride() const { return w_ * 4; }
    // Attached and not yet released by the compositor.
    bool busy = false;

private:
    Buffer() = default;
    wl_buffer* buffer_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int w_ = 0, h_ = 0;
};

// Two buffers of one size, handed out when free.
class Buffers {
public:
    // A free buffer of the size, made or remade as needed; none while both
    // are with the compositor.
    Buffer* take(wl_shm* shm, int width, int height);

private:
    std::unique_ptr<Buffer> b_[2];
};

} // namespace wayland
