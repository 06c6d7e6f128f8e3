#include "hardware/sysfs/slow_reads.h"

#include <pthread.h>

namespace sysfs {

namespace {

// A device being probed holds its lock for a moment; a scan does not wait
// longer than this for it.
constexpr std::chrono::milliseconds sharedBound{150};

} // namespace

// One batch's results, shared with the workers, which may outlive it.
struct SlowReads::Batch {
    std::map<std::string, std::optional<std::string>> results;
    std::size_t left = 0;
};

SlowReads::SlowReads(std::chrono::milliseconds bound, Spawn spawn)
    : state_(std::make_shared<State>()), bound_(bound), spawn_(std::move(spawn)) {}

SlowReads& SlowReads::shared() {
    static SlowReads reads(sharedBound);
    return reads;
}

SlowReads::Spawn SlowReads::threadSpawn() {
    return [](std::function<void()> fn) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return false;
        pthread_attr_setstacksize(&attr, stackBytes);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        auto* arg = new std::function<void()>(std::move(fn));
        pthread_t t;
        const int r = pthread_create(
            &t, &attr,
            [](void* p) -> void* {
                std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(p));
                (*job)();
                return nullptr;
            },
            arg);
        pthread_attr_destroy(&attr);
        if (r != 0) delete arg;
        return r == 0;
    };
}

void SlowReads::work(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->m);
    while (!state->queue.empty()) {
        Job job = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        auto content = job.reader(job.request.path);
        lock.lock();
        if (content) state->kept[job.request.path] = {job.request.connection, *content};
        job.batch->results[job.request.path] = std::move(content);
        --job.batch->left;
        state->pending.erase(job.request.path);
        state->cv.notify_all();
    }
    // Nothing left: the thread ends, and the next batch starts new ones.
    --state->workers;
}

std::map<std::string, std::optional<std::string>>
SlowReads::read(const std::vector<std::string>& paths, const Read& reader) {
    std::vector<Request> requests;
    for (const std::string& p : paths)
        requests.push_back({p, {}});
    return read(requests, reader);
}

std::map<std::string, std::optional<std::string>>
SlowReads::read(const std::vector<Request>& requests, const Read& reader) {
    const auto deadline = std::chrono::steady_clock::now() + bound_;
    auto batch = std::make_shared<Batch>();
    std::unique_lock lock(state_->m);
    std::set<std::string> asked;
    for (const Request& r : requests) {
        if (!asked.insert(r.path).second) continue;
        if (auto k = state_->kept.find(r.path); k != state_->kept.end()) {
            if (k->second.first == r.connection) {
                batch->results.emplace(r.path, k->second.second);
                continue;
            }
            state_->kept.erase(k); // a new connection on the same path
        }
        batch->results.emplace(r.path, std::nullopt);
        if (!state_->pending.insert(r.path).second) continue;
        state_->queue.push_back(Job{r, batch, reader});
        ++batch->left;
    }
    // Devices gone since the last batch are forgotten.
    for (auto k = state_->kept.begin(); k != state_->kept.end();)
        k = asked.count(k->first) ? std::next(k) : state_->kept.erase(k);

    const std::size_t want = std::min(maxWorkers, state_->queue.size());
    while (state_->workers < want) {
        ++state_->workers;
        if (!spawn_([state = state_] { work(state); })) {
            --state_->workers;
            break;
        }
    }
    if (state_->workers == 0) {
        // No thread to be had: what is queued stays absent this time.
        for (const Job& j : state_->queue) {
            state_->pending.erase(j.request.path);
            --j.batch->left;
        }
        state_->queue.clear();
    }
    state_->cv.wait_until(lock, deadline, [&] { return batch->left == 0; });
    // Late results land in the batch, which nobody reads any more, and are kept.
    return batch->results;
}

std::size_t SlowReads::pending() const {
    std::lock_guard lock(state_->m);
    return state_->pending.size();
}

std::size_t SlowReads::kept() const {
    std::lock_guard lock(state_->m);
    return state_->kept.size();
}

void SlowReads::settle() const {
    std::unique_lock lock(state_->m);
    state_->cv.wait(lock, [&] { return state_->pending.empty(); });
}

} // namespace sysfs
