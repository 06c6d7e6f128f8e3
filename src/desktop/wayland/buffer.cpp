/*
 * Allocates shared-memory ARGB8888 buffers for the compositor and hands out a free one of the
 * wanted size from a pair. make backs each buffer with an anonymous memory file mapped into this
 * process. The release listener clears busy when the compositor is done reading, and take checks
 * busy before reusing or remaking a slot.
 */
#include "desktop/wayland/buffer.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

namespace wayland {

namespace {

// The listener's user data is the Buffer itself, so the Buffer must outlive its wl_buffer; the
// destructor destroys the wl_buffer first.
void released(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}

const wl_buffer_listener listener{released};

} // namespace

std::unique_ptr<Buffer> Buffer::make(wl_shm* shm, int width, int height) {
    if (!shm || width <= 0 || height <= 0) return nullptr;
    // Four bytes a pixel: a width of 100 and a height of 50 give 20000 bytes.
    const std::size_t size = std::size_t(width) * 4 * std::size_t(height);
    const int fd = memfd_create("plugscope-buffer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, off_t(size)) < 0) {
        close(fd);
        return nullptr;
    }
    void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<Buffer> b(new Buffer);
    b->data_ = static_cast<std::uint8_t*>(mem);
    b->size_ = size;
    b->w_ = width;
    b->h_ = height;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(size));
    b->buffer_ =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool); // the buffer keeps the memory
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    wl_buffer_add_listener(b->buffer_, &listener, b.get());
    return b;
}

Buffer::~Buffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (data_) munmap(data_, size_);
}

Buffer* Buffers::take(wl_shm* shm, int width, int height) {
    for (auto& b : b_) {
        // A slot of the wrong size is dropped only once it is released. A busy one stays until the
        // compositor lets it go, and take returns nothing when neither slot is both free and of
        // the size.
        if (b && (b->width() != width || b->height() != height) && !b->busy) b.reset();
        if (!b) b = Buffer::make(shm, width, height);
        if (b && !b->busy && b->width() == width && b->height() == height) return b.get();
    }
    return nullptr;
}

} // namespace wayland
