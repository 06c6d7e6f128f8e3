/*
 * Runs the watch mode: prints a port report to stdout and prints it again whenever it changes,
 * until the reader goes away or SIGINT/SIGTERM arrives. `Watcher` is refreshed through a refresher
 * driven by the clock and the change source. On each refresh it scans, renders, and writes only
 * text that differs from what was last written. A closed or failing output marks it finished and
 * calls `done`, which quits the event loop. Signals reach the loop through a pipe the handler
 * writes one byte into.
 */
#include "app/watch.h"

#include "app/dump.h"
#include "app/json_report.h"
#include "app/no_ports.h"
#include "app/udev/udev_changes.h"
#include "hardware/hardware.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

bool FdOutput::write(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t k = ::write(fd_, text.data() + done, text.size() - done);
        // An interrupted write is retried; a zero or failed write fails the whole text.
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        done += std::size_t(k);
    }
    return true;
}

bool FdOutput::open() const {
    // No events asked for: poll still reports a pipe whose reader has gone.
    pollfd p{fd_, 0, 0};
    // If poll itself fails, the output counts as open and the next write decides.
    if (poll(&p, 1, 0) < 0) return true;
    return !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

Watcher::Watcher(ScanFn scan, RenderFn render, Output& out, Clock& clock, ChangeSource& changes,
                 std::function<void()> done)
    : refresher(clock, changes, [this] { refresh(); }), scan_(std::move(scan)),
      render_(std::move(render)), out_(out), done_(std::move(done)) {}

void Watcher::start() {
    refresh();
    refresher.listen();
    refresher.start();
}

void Watcher::refresh() {
    // Once finished, later refreshes do nothing, so `done` runs at most once.
    if (finished_) return;
    if (!out_.open()) {
        finished_ = true;
        done_();
        return;
    }
    std::string text = render_(scan_());
    // Unchanged text is not written again, so a refresh with no change prints nothing.
    if (last_ && *last_ == text) return;
    if (!out_.write(text)) {
        finished_ = true;
        done_();
        return;
    }
    last_ = std::move(text);
}

namespace Watch {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // The handler only writes one byte, and it restores errno for the code it interrupted.
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t k = ::write(signalPipe[1], &c, 1);
    errno = saved;
}

} // namespace

int run(bool json) {
    // A closed pipe shows up as EPIPE from write(), which ends the watch.
    std::signal(SIGPIPE, SIG_IGN);
    // The markers are placed on the screens as they are at start. Read before
    // this process has an application object: the screens are read in a
    // child process that makes its own.
    const geom::Screens screens = Dump::screens();
    int argc = 1;
    char name[] = "plugscope";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // With non-blocking ends, a full pipe drops the handler's byte instead of blocking it, and the
    // drain loop stops once the pipe is empty.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("plugscope: pipe");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char buf[16];
        // All queued bytes are drained, so several signals lead to one quit.
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });

    const std::string root = Hardware::root();
    const std::unique_ptr<ChangeSource> changes = changesFor(root);

    QtClock clock;
    FdOutput out(STDOUT_FILENO);
    Watcher watcher(
        NoPorts::sayingOnce([] { return Hardware::scan(); }, root),
        [json, &screens](const std::vector<PortState>& ports) {
            return json ? JsonReport::document(ports, screens) + "\n"
                        : Dump::report(ports, screens) + "\n";
        },
        out, clock, *changes, [] { QCoreApplication::quit(); });
    watcher.start();
    // The first refresh may already have finished the watch (output closed), so the loop is not
    // entered.
    if (watcher.finished()) return 0;
    return app.exec();
}

} // namespace Watch
