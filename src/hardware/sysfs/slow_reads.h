#pragma once
// Reads of files whose read can wait in the kernel: a USB device's capability
// list (bos_descriptors) waits on the device's lock while the device is being
// probed or reset. Each read runs on a worker thread; the caller waits a
// bounded time for the whole batch. A read not finished by then counts as
// absent, and while it is still pending the same path is not read again: the
// next scan after it finishes reads it afresh.
//
// Used by: the sysfs registry, one batch per scan.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sysfs {

class SlowReads {
public:
    // Reads one path; runs on a worker thread, so it must own what it uses.
    using Read = std::function<std::optional<std::string>(const std::string& path)>;

    explicit SlowReads(std::chrono::milliseconds bound);

    // Every path's content, or nothing for a read that failed, did not finish
    // within the bound, or is still pending from an earlier batch.
    std::map<std::string, std::optional<std::string>> read(const std::vector<std::string>& paths,
                                                           const Read& reader);

    // Paths whose reads have not finished yet.
    std::size_t pending() const;
    // Waits until no read is pending (tests, after releasing a held read).
    void settle() const;

    // The instance the program's scans share.
    static SlowReads& shared();

private:
    struct State {
        mutable std::mutex m;
        mutable std::condition_variable cv;
        std::set<std::string> pending;
    };
    std::shared_ptr<State> state_;
    std::chrono::milliseconds bound_;
};

} // namespace sysfs
