#include "hardware/sysfs/slow_reads.h"

#include <system_error>
#include <thread>

namespace sysfs {

namespace {

// A device being probed holds its lock for a moment; a scan does not wait
// longer than this for it.
constexpr std::chrono::milliseconds sharedBound{150};

// One batch's results, shared with its workers, which may outlive it.
struct Batch {
    std::map<std::string, std::optional<std::string>> results;
    std::size_t left = 0;
};

} // namespace

SlowReads::SlowReads(std::chrono::milliseconds bound)
    : state_(std::make_shared<State>()), bound_(bound) {}

SlowReads& SlowReads::shared() {
    static SlowReads reads(sharedBound);
    return reads;
}

std::map<std::string, std::optional<std::string>>
SlowReads::read(const std::vector<std::string>& paths, const Read& reader) {
    const auto deadline = std::chrono::steady_clock::now() + bound_;
    auto batch = std::make_shared<Batch>();
    std::unique_lock lock(state_->m);
    for (const std::string& path : paths) {
        if (batch->results.count(path)) continue;
        batch->results.emplace(path, std::nullopt);
        if (!state_->pending.insert(path).second) continue;
        try {
            std::thread([state = state_, batch, path, reader] {
                auto content = reader(path);
                std::lock_guard done(state->m);
                batch->results[path] = std::move(content);
                --batch->left;
                state->pending.erase(path);
                state->cv.notify_all();
            }).detach();
            ++batch->left;
        } catch (const std::system_error&) {
            // No thread to be had: the path stays absent this time.
            state_->pending.erase(path);
        }
    }
    state_->cv.wait_until(lock, deadline, [&] { return batch->left == 0; });
    // Late results land in the batch, which nobody reads any more.
    return batch->results;
}

std::size_t SlowReads::pending() const {
    std::lock_guard lock(state_->m);
    return state_->pending.size();
}

void SlowReads::settle() const {
    std::unique_lock lock(state_->m);
    state_->cv.wait(lock, [&] { return state_->pending.empty(); });
}

} // namespace sysfs
