#pragma once
// `plugscope --watch`: the report at start and again whenever it changes,
// driven by the same change detection as the tray application (the coalesced
// refresh after hardware notifications; the 1 s refresh for `trackingWindow`
// seconds after the report last changed, else once a minute), on a poll(2)
// loop. It ends when its reader goes or the process that started it ends, so
// that a status bar's command never outlives the bar.

#include "changes/changes.h"
#include "changes/history.h"
#include "changes/refresher.h"
#include "loop/clock.h"
#include "model/port.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the reports go.
class Output {
public:
    virtual ~Output() = default;
    // Writes all of `text`; false when the reader is gone.
    virtual bool write(const std::string& text) = 0;
    // False once the reader is known to be gone, even with nothing to write.
    virtual bool open() const = 0;
};

// A file descriptor (standard output). A closed pipe is an error to write
// (SIGPIPE must be ignored) and shows as POLLERR while idle.
class FdOutput : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    bool write(const std::string& text) override;
    bool open() const override;
    // The errno of the write that failed (EPIPE: the reader went away); 0
    // while every write went through.
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

class Watcher {
public:
    using ScanFn = std::function<std::vector<PortState>()>;
    using RenderFn = std::function<std::string(const std::vector<PortState>&)>;

    // `done` is called once, when the output has gone.
    Watcher(ScanFn scan, RenderFn render, Output& out, Clock& clock, ChangeSource& changes,
            std::function<void()> done);

    // Writes the first report and starts listening and the 1 s refresh.
    void start();
    // Scans, and writes the report when it differs from the last one written.
    void refresh();
    // The reader or the parent has gone: `done` is called (once) and nothing
    // more is written or scanned.
    void stop();
    // Asked before every scan, where no notice arrives when the parent ends:
    // true once it has. Unset: never.
    std::function<bool()> parentGone;
    // The output has gone; nothing more is written.
    bool finished() const { return finished_; }

    // Seconds after a change of the report during which it is looked at
    // every second: a new connection settles its speed and verdict.
    static constexpr double trackingWindow = 8;
    // Whether the 1 s refresh is wanted now.
    bool busy() const;

    Refresher refresher;
    // Each port's recent connections: a port that keeps dropping says so.
    History history;

private:
    ScanFn scan_;
    RenderFn render_;
    Output& out_;
    Clock& clock_;
    std::function<void()> done_;
    std::optional<std::string> last_;
    std::optional<double> changedAt_; // clock seconds of the last change written
    bool dropping_ = false;           // a port in the last scan keeps dropping
    bool finished_ = false;
};

namespace Watch {

enum class Form {
    Dump,   // the dump report, each followed by an empty line
    Json,   // JSON Lines: the --json document
    Waybar, // one line for waybar's custom module (report/waybar.h)
};

// The whole mode. Returns the exit status: 0 after SIGINT, SIGTERM, a closed
// output or the end of the parent process.
int run(Form form);

} // namespace Watch
