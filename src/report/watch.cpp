#include "report/watch.h"

#include "changes/udev/udev_changes.h"
#include "hardware/hardware.h"
#include "hardware/sysfs/machine.h"
#include "hardware/sysfs/no_ports.h"
#include "loop/poll/poll_loop.h"
#include "model/lang.h"
#include "report/dump.h"
#include "report/json_report.h"
#include "report/waybar.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

bool FdOutput::write(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t k = ::write(fd_, text.data() + done, text.size() - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            error_ = k < 0 ? errno : EIO;
            return false;
        }
        done += std::size_t(k);
    }
    return true;
}

bool FdOutput::open() const {
    // No events asked for: poll still reports a pipe whose reader has gone.
    pollfd p{fd_, 0, 0};
    if (poll(&p, 1, 0) < 0) return true;
    return !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

Watcher::Watcher(ScanFn scan, RenderFn render, Output& out, Clock& clock, ChangeSource& changes,
                 std::function<void()> done)
    : refresher(
          clock, changes, [this] { refresh(); }, [this] { return busy(); }),
      history(clock), scan_(std::move(scan)), render_(std::move(render)), out_(out), clock_(clock),
      done_(std::move(done)) {}

bool Watcher::busy() const {
    // A port that keeps dropping is looked at every second too: its verdict
    // ends when one connection has held for History::window.
    return dropping_ || (changedAt_ && clock_.now() - *changedAt_ <= trackingWindow);
}

void Watcher::start() {
    refresh();
    refresher.listen();
    refresher.start();
}

void Watcher::stop() {
    if (finished_) return;
    finished_ = true;
    done_();
}

void Watcher::refresh() {
    if (finished_) return;
    if (!out_.open() || (parentGone && parentGone())) {
        stop();
        return;
    }
    std::vector<PortState> ports = scan_();
    history.note(ports);
    dropping_ = false;
    for (const PortState& p : ports)
        dropping_ = dropping_ || p.dropping;
    std::string text = render_(ports);
    if (last_ && *last_ == text) return;
    if (!out_.write(text)) {
        stop();
        return;
    }
    // The first report is the machine as found; a change after it is a
    // connection (or a removal) that may go on changing for a while.
    if (last_) changedAt_ = clock_.now();
    last_ = std::move(text);
}

namespace Watch {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t k = ::write(signalPipe[1], &c, 1);
    errno = saved;
}

std::string render(Form form, const std::vector<PortState>& ports, const geom::Screens& screens) {
    switch (form) {
    case Form::Json:
        return JsonReport::document(ports, screens) + "\n";
    case Form::Waybar:
        return Waybar::line(ports) + "\n";
    case Form::Dump:
        break;
    }
    return Dump::report(ports, screens) + "\n";
}

} // namespace

int run(Form form) {
    // The parent as it is now, before anything can block: a later getppid()
    // that differs means it has ended and we were handed to a reaper.
    const pid_t parent = getppid();
    // A closed pipe shows up as EPIPE from write(), which ends the watch.
    std::signal(SIGPIPE, SIG_IGN);
    // The markers are placed on the screens as they are at start.
    const geom::Screens screens = Dump::screens();
    PollLoop loop;

    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fputs(("plugscope: pipe: " + std::string(std::strerror(errno)) + "\n").c_str(),
                   stderr);
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    const std::unique_ptr<FdWatch> signals = loop.watch(signalPipe[0], [&loop] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        loop.quit();
    });

    const std::string root = Hardware::root();
    const std::unique_ptr<ChangeSource> changes = changesFor(root, loop);

    FdOutput out(STDOUT_FILENO);
    Watcher watcher(
        NoPorts::sayingOnce(
            [form] {
                return Hardware::scan(form == Form::Json ? Hardware::Ids::Read
                                                         : Hardware::Ids::Skip);
            },
            root),
        [form, &screens](const std::vector<PortState>& ports) {
            return render(form, ports, screens);
        },
        out, loop, *changes, [&loop] { loop.quit(); });

    // The reader going away wakes the loop at once, however long nothing
    // changes: a status bar that ends closes its end of the pipe.
    const std::unique_ptr<FdWatch> hungUp =
        loop.hangup(STDOUT_FILENO, [&watcher] { watcher.stop(); });
    // The parent's end wakes it through a pidfd. PR_SET_PDEATHSIG would not
    // do: it fires when the thread that started us ends, and a bar may start
    // its commands from a worker thread. The pidfd is taken for the pid seen
    // at start and counts only while getppid() still names it (the parent may
    // have gone, and its pid been reused, in between). Where there is no
    // pidfd, each refresh looks at getppid(): idle, that is within a minute.
    watcher.parentGone = [parent] { return getppid() != parent; };
    std::unique_ptr<FdWatch> parentEnded;
    const int pidfd = parent > 1 ? int(syscall(SYS_pidfd_open, parent, 0)) : -1;
    if (pidfd >= 0 && getppid() == parent)
        parentEnded = loop.watch(pidfd, [&watcher] { watcher.stop(); });

    watcher.start();
    if (!watcher.finished()) loop.run();
    parentEnded.reset();
    if (pidfd >= 0) close(pidfd);
    // A reader that went away ends the watch as it should; any other failed
    // write (a full disk) is one line and status 1.
    if (out.error() && out.error() != EPIPE) {
        const std::string line = "plugscope: " + i18n::tr("could not write to standard output") +
                                 ": " + std::strerror(out.error()) + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
    return 0;
}

} // namespace Watch
