/*
 * Writes trace lines when tracing is on: on() checks the environment once, and note() stamps each
 * line with CLOCK_MONOTONIC seconds and microseconds before writing it in one call.
 */
#include "loop/trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace trace {

bool on() {
    // Read only on the first call, so changing the variable later has no effect; set but empty
    // counts as off.
    static const bool enabled = [] {
        const char* v = std::getenv("PLUGSCOPE_TRACE");
        return v && *v;
    }();
    return enabled;
}

void note(const char* what, std::optional<std::int64_t> number) {
    if (!on()) return;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // One write per line, unbuffered: lines of a reader that waits for them
    // arrive whole and at once.
    char line[128];
    // The nanoseconds are cut to zero-padded microseconds: tv_sec 12 with tv_nsec 3456789 prints
    // as "12.003456".
    const int n = number
                      ? std::snprintf(line, sizeof line, "plugscope-trace %lld.%06ld %s %lld\n",
                                      static_cast<long long>(ts.tv_sec), ts.tv_nsec / 1000, what,
                                      static_cast<long long>(*number))
                      : std::snprintf(line, sizeof line, "plugscope-trace %lld.%06ld %s\n",
                                      static_cast<long long>(ts.tv_sec), ts.tv_nsec / 1000, what);
    // snprintf returns the length it wanted, so a longer line writes only the 127 bytes that fit;
    // a negative n writes nothing.
    if (n > 0) std::fwrite(line, 1, std::size_t(n) < sizeof line ? n : sizeof line - 1, stderr);
}

} // namespace trace
