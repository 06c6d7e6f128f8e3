// Times a program's reaction to a USB-C plug: builds a notebook with one
// Type-C port in a umockdev testbed, starts the program on it (its sysfs reads
// and its udev monitor both go to the testbed), then plugs a partner in and
// out again, `--plugs` times. For each plug it takes CLOCK_MONOTONIC right
// before the testbed sends the "add" uevent, and the moment of the program's
// reaction:
//
//   --mark WORD  the first "plugscope-trace <seconds> WORD ..." line on the
//                program's standard error (PLUGSCOPE_TRACE=1 is set for it);
//                default "paint", a card's first frame
//   --stdout     the first line the program writes to standard output
//
// Prints one line per plug and then min, median, p90 and max in ms.
//
//   plug-latency [--plugs N] [--mark WORD | --stdout] -- program [args...]
//
// Runs itself under umockdev's preload library when started without it.
#include <umockdev.h>

#include "testbed/preload.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

// umockdev hands a uevent to each program's socket without waiting and
// aborts when that socket already holds as many as the system allows
// (net.unix.max_dgram_qlen, 10 by default). The program reads them on its
// event loop, so a fast storm would end the benchmark instead of measuring
// it: the uevent sender (linked into this executable, so this definition
// comes first) waits until the program has taken some. Only umockdev's sends
// reach here.
extern "C" ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) {
    using Send = ssize_t (*)(int, const struct msghdr*, int);
    static const Send next = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "sendmsg"));
    for (;;) {
        const ssize_t n = next(fd, msg, flags);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 10000) <= 0) {
            errno = EAGAIN; // not read for 10 s: the program is stuck
            return -1;
        }
    }
}

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string take(gchar* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Lines from a pipe, read as they come, with a deadline.
class Lines {
public:
    explicit Lines(int fd) : fd_(fd) {}
    // The next whole line, or nothing once `until` (monotonic) has passed or
    // the pipe closed.
    std::optional<std::string> next(double until) {
        for (;;) {
            if (const auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            const double left = until - now();
            if (left <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            const int r = poll(&p, 1, int(std::ceil(left * 1000)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, std::size_t(n));
        }
    }

private:
    int fd_;
    std::string buf_;
};

struct Trace {
    double at;
    std::string what;
};
// "plugscope-trace <seconds> <what> [<number>]"
std::optional<Trace> parse(const std::string& line) {
    constexpr std::string_view tag = "plugscope-trace ";
    if (line.rfind(tag, 0) != 0) return std::nullopt;
    char* end = nullptr;
    const double at = std::strtod(line.c_str() + tag.size(), &end);
    if (!end || *end != ' ') return std::nullopt;
    std::string what(end + 1);
    what = what.substr(0, what.find(' '));
    return Trace{at, what};
}

struct Machine {
    UMockdevTestbed* tb = umockdev_testbed_new();
    std::string root = take(umockdev_testbed_get_root_dir(tb));
    std::string port, partner;

    // One Type-C port on the left, its USB 2 root port linked to it.
    Machine() {
        const gchar* portAttrs[] = {"physical_location/panel", "left", nullptr};
        port = add("typec", "port0", nullptr, portAttrs, "typec_port");
        const gchar* hubAttrs[] = {"speed", "480", nullptr};
        const std::string hub = add("usb", "usb1", nullptr, hubAttrs, "usb_device");
        const gchar* ifaceAttrs[] = {"usb1-port1/location", "1", nullptr};
        const std::string iface = add("usb", "1-0:1.0", hub.c_str(), ifaceAttrs, "usb_interface");
        umockdev_testbed_set_attribute_link(tb, iface.c_str(), "usb1-port1/connector",
                                            "../../../port0");
    }
    ~Machine() { g_object_unref(tb); }

    std::string add(const char* subsystem, const char* name, const char* parent,
                    const gchar** attrs, const char* devtype) {
        const gchar* props[] = {"DEVTYPE", devtype, nullptr};
        std::string path = take(umockdev_testbed_add_devicev(
            tb, subsystem, name, parent, const_cast<gchar**>(attrs), const_cast<gchar**>(props)));
        if (std::string_view(subsystem) == "typec") classLink(name, path);
        return path;
    }
    // The Type-C class lists its objects in sys/class/typec; umockdev files
    // them under sys/bus only.
    void classLink(const char* name, const std::string& path) {
        const std::string cls = root + "/sys/class/typec";
        std::filesystem::create_directories(cls);
        std::filesystem::create_symlink("../.." + path.substr(4), cls + "/" + name);
    }
    void plug() {
        const gchar* attrs[] = {"type", "unknown", nullptr};
        partner = add("typec", "port0-partner", port.c_str(), attrs, "typec_partner");
    }
    void change() { umockdev_testbed_uevent(tb, partner.c_str(), "change"); }
    void unplug() {
        umockdev_testbed_uevent(tb, partner.c_str(), "remove");
        std::filesystem::remove(root + "/sys/class/typec/port0-partner");
        umockdev_testbed_remove_device(tb, partner.c_str());
    }
    // umockdev binds every uevent socket of the programs in the testbed to
    // "<root>/event<fd>".
    bool listening() const {
        for (const auto& e : std::filesystem::directory_iterator(root))
            if (e.path().filename().string().rfind("event", 0) == 0) return true;
        return false;
    }
};

// CPU seconds (user and system) the process has used so far.
double cpu(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')'); // the name may hold spaces
    unsigned long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                          &stime) != 2)
        return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const std::size_t lo = std::size_t(pos);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
}

int usage() {
    std::fprintf(stderr, "usage: plug-latency [--plugs N] [--mark WORD | --stdout] [--storm N] "
                         "-- program [args...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (!testbed::preloaded("plug-latency", argv)) return 1;

    int plugs = 50;
    int storm = 0;
    std::string mark = "paint";
    bool fromStdout = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--plugs" && i + 1 < argc)
            plugs = std::atoi(argv[++i]);
        else if (a == "--mark" && i + 1 < argc)
            mark = argv[++i];
        else if (a == "--stdout")
            fromStdout = true;
        else if (a == "--storm" && i + 1 < argc)
            storm = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (i >= argc || plugs < 1 || storm < 0 || (storm && fromStdout)) return usage();

    Machine m;
    setenv("PLUGSCOPE_ROOT", m.root.c_str(), 1);
    // Timed on standard output, the trace would only fill a pipe nobody reads.
    if (fromStdout)
        unsetenv("PLUGSCOPE_TRACE");
    else
        setenv("PLUGSCOPE_TRACE", "1", 1);

    int errPipe[2], outPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!fromStdout) posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    pid_t pid = 0;
    if (const int r = posix_spawn(&pid, argv[i], &fa, nullptr, argv + i, environ); r != 0) {
        std::fprintf(stderr, "plug-latency: cannot start %s: %s\n", argv[i], std::strerror(r));
        return 1;
    }
    posix_spawn_file_actions_destroy(&fa);
    close(errPipe[1]);
    close(outPipe[1]);
    Lines err(errPipe[0]), out(outPipe[0]);

    int status = 0;
    auto finish = [&](int code) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        return code;
    };

    // Ready once its event loop runs: it scanned at start-up, or printed its
    // first line; its uevent socket exists; and half a second has passed
    // (idle, nothing else shows that the loop runs: the next look is a
    // minute away).
    for (int scans = 0; scans < 1;) {
        const auto line = (fromStdout ? out : err).next(now() + 20);
        if (!line) {
            std::fprintf(stderr, "plug-latency: the program did not start\n");
            return finish(1);
        }
        if (fromStdout) break;
        if (const auto t = parse(*line); t && t->what == "scan") ++scans;
    }
    for (const double until = now() + 20; !m.listening() && now() < until;)
        (fromStdout ? out : err).next(now() + 0.1);
    for (const double settle = now() + 0.5; (fromStdout ? out : err).next(settle);) {
    }
    if (!m.listening()) {
        std::fprintf(stderr, "plug-latency: the program opened no udev monitor\n");
        return finish(1);
    }

    std::vector<double> ms;
    for (int k = 0; k < plugs; ++k) {
        const double t0 = now();
        m.plug();
        std::optional<double> reacted, woke, scanned; // the steps in between, traced
        while (!reacted) {
            const auto line = (fromStdout ? out : err).next(t0 + 5);
            if (!line) break;
            if (fromStdout) {
                reacted = now();
            } else if (const auto t = parse(*line); t && t->at >= t0) {
                if (t->what == "wake" && !woke) woke = t->at;
                if (t->what == "scan" && !scanned) scanned = t->at;
                if (t->what == mark) reacted = t->at;
            }
        }
        if (!reacted) {
            std::fprintf(stderr, "plug-latency: no reaction to plug %d within 5 s\n", k + 1);
            return finish(1);
        }
        ms.push_back((*reacted - t0) * 1000);
        std::printf("plug %d: %.1f ms", k + 1, ms.back());
        if (woke) std::printf(" (woken after %.1f ms", (*woke - t0) * 1000);
        if (woke && scanned) std::printf(", scan after %.1f ms", (*scanned - t0) * 1000);
        std::printf(woke ? ")\n" : "\n");
        std::fflush(stdout);
        // Let the card show, then unplug and let the program see the port
        // empty again; the next plug is a new connection.
        const double settle = now() + 0.4;
        while (now() < settle)
            (fromStdout ? out : err).next(settle);
        m.unplug();
        const double gone = now() + 0.8;
        while (now() < gone)
            (fromStdout ? out : err).next(gone);
    }
    std::printf("plugs %zu: min %.1f ms, median %.1f ms, p90 %.1f ms, max %.1f ms\n", ms.size(),
                percentile(ms, 0), percentile(ms, 0.5), percentile(ms, 0.9), percentile(ms, 1));
    std::fflush(stdout);
    if (storm == 0) return finish(0);

    // A storm: `storm` change events of a plugged partner within a second, as
    // UCSI firmware sends after resume. Counted from the trace: the
    // program's wake-ups and scans while it lasts and for 1.5 s after.
    m.plug();
    for (const double settle = now() + 1; now() < settle;)
        err.next(settle);
    int wakes = 0, scans = 0, quietWakes = 0;
    auto count = [&](double until, bool quiet) {
        while (const auto line = err.next(until))
            if (const auto t = parse(*line)) {
                if (t->what == "wake") ++(quiet ? quietWakes : wakes);
                if (t->what == "scan") ++scans;
            }
    };
    const double cpu0 = cpu(pid), s0 = now();
    for (int k = 0; k < storm; ++k) {
        m.change(); // waits while the program's socket is full
        count(s0 + 1.0 * (k + 1) / storm, false);
    }
    const double s1 = now();
    count(s1 + 0.2, false); // the last events read, the last coalesced scan
    count(s1 + 1.5, true);
    const double used = cpu(pid) - cpu0, span = s1 - s0;
    std::printf("storm %d changes in %.2f s: %d wake-ups, %d scans, %.0f ms CPU; %d wake-ups "
                "after it\n",
                storm, span, wakes, scans, used * 1000, quietWakes);
    // Coalescing allows one scan per 0.1 s from the first event until 0.1 s
    // after the last, and the secondly refresh adds one per second.
    const int bound = int(std::ceil((span + 0.2) / 0.1)) + int(std::ceil(span + 1.7)) + 1;
    if (scans > bound || wakes > storm || quietWakes != 0) {
        std::fprintf(stderr,
                     "plug-latency: the storm was not coalesced (at most %d scans and %d "
                     "wake-ups, none after it)\n",
                     bound, storm);
        return finish(1);
    }
    return finish(0);
}
