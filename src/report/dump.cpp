#include "report/dump.h"

#include "model/lang.h"
#include "model/text.h"
#include "report/display_module.h"
#include "screens/text.h"
#include "session/session.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Dump {

namespace {

// A free text on one line: ill-formed UTF-8 and control characters (a
// newline in a volume label, an escape sequence in a USB product name)
// become U+FFFD, so every port stays one line and nothing reaches the
// terminal as a command.
std::string clean(const std::string& s) {
    return text::controlsReplaced(s);
}

std::string truncated(double v) {
    if (!std::isfinite(v)) return "?";
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

// A display that does not answer within this time counts as none.
constexpr std::chrono::seconds screenTimeout{10};

} // namespace

std::string report(const std::vector<PortState>& ports, const geom::Screens& screens,
                   bool verbose) {
    const auto screen = geom::pick(screens);
    std::string out;
    for (const auto& p : ports) {
        std::string marker = "-";
        if (screen) {
            const geom::Rect e = geom::edge(p, screen->frame);
            marker = truncated(e.x + e.w / 2) + "," + truncated(e.y + e.h / 2);
        }
        const auto speed = p.speedText();
        const auto verdict = p.verdict();
        const std::string cable =
            p.cable ? p.cable->speed + " " + std::to_string(p.cable->watts) + "W" : "kein Chip";
        out += clean(p.place()) + " " + marker + " " + (p.active ? "aktiv" : "frei") + " " +
               clean(speed.value_or("-")) + " | " + clean(p.detail()) + " | " +
               clean(verdict.value_or("-")) + " | " + clean(cable) + "\n";
        if (verbose) {
            // A port that lists its modes, none of them DisplayPort or
            // Thunderbolt, and nothing else: that is known too.
            std::string can = p.abilities.text();
            if (can.empty())
                can = p.abilities.known()
                          ? i18n::tr("no DisplayPort, no Thunderbolt")
                          : i18n::tr("the kernel does not say what this port can do");
            out += "  " + can + "\n";
        }
    }
    return out;
}

geom::Screens screens() {
    // Wayland sessions run Plugscope through XWayland: without an X display
    // there is no screen to ask.
    if (!Session::has("DISPLAY")) return {};

    // A display that accepts the connection but never answers (a stopped
    // server) would block the connection set-up itself: the screens are read
    // in a child process, and a child that fails, dies or hangs means no
    // screen. A display that cannot be reached fails in the child at once.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        const std::string out = geom::toText(DisplayModule::screens());
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t k = write(fds[1], out.data() + done, out.size() - done);
            if (k <= 0) _exit(1);
            done += std::size_t(k);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string in;
    const auto deadline = std::chrono::steady_clock::now() + screenTimeout;
    bool complete = false;
    char buf[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) == 0) break;
        const ssize_t k = read(fds[0], buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            complete = k == 0;
            break;
        }
        in.append(buf, std::size_t(k));
    }
    close(fds[0]);
    if (!complete) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return geom::fromText(in);
}

} // namespace Dump
