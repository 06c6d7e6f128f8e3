#pragma once
// Reads of files whose read can wait in the kernel: a USB device's capability
// list (bos_descriptors) waits on the device's lock while the device is being
// probed or reset. The reads run on a small pool of worker threads with small
// stacks; the caller waits a bounded time for the whole batch. A read not
// finished by then counts as absent, and while it is still pending the same
// path is not read again.
//
// What a device declares does not change while it stays connected: a
// successful read is kept for the path and the connection it was made for
// (the caller's token, e.g. the device's number on its bus) and not read
// again until that changes; paths missing from a batch are forgotten. No
// worker to be had means absent, never stale or partial content.
//
// Used by: the sysfs registry, one batch per scan.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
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
    // Starts `fn` on a new detached thread; false when none could be made.
    using Spawn = std::function<bool(std::function<void()> fn)>;
    struct Request {
        std::string path;
        std::string connection; // read again only when this differs
    };

    // At most this many reads at once; each worker's stack is this small.
    static constexpr std::size_t maxWorkers = 4;
    static constexpr std::size_t stackBytes = 256 * 1024;

    explicit SlowReads(std::chrono::milliseconds bound, Spawn spawn = threadSpawn());

    // Every path's content, or nothing for a read that failed, did not finish
    // within the bound, found no worker, or is still pending from an earlier
    // batch.
    std::map<std::string, std::optional<std::string>> read(const std::vector<Request>& requests,
                                                           const Read& reader);
    // The same, each path its own connection.
    std::map<std::string, std::optional<std::string>> read(const std::vector<std::string>& paths,
                                                           const Read& reader);

    // Paths whose reads have not finished yet.
    std::size_t pending() const;
    // Paths whose content is kept.
    std::size_t kept() const;
    // Waits until no read is pending (tests, after releasing a held read).
    void settle() const;

    // Detached threads with a `stackBytes` stack.
    static Spawn threadSpawn();
    // The instance the program's scans share.
    static SlowReads& shared();

private:
    struct Batch;
    struct Job {
        Request request;
        std::shared_ptr<Batch> batch;
        Read reader;
    };
    struct State {
        mutable std::mutex m;
        mutable std::condition_variable cv;
        std::set<std::string> pending;
        std::deque<Job> queue;
        std::size_t workers = 0;
        // path -> (connection, content)
        std::map<std::string, std::pair<std::string, std::string>> kept;
    };
    static void work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::chrono::milliseconds bound_;
    Spawn spawn_;
};

} // namespace sysfs
