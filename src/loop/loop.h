#pragma once
// The main thread's event loop as the rest of the program sees it: a clock
// with timers, and file descriptors watched for input. Nothing above this
// knows which loop runs: Qt's in the tray application, poll(2) in --watch.
//
// Implemented by: QtLoop (loop/qt), PollLoop (loop/poll). Called by:
// UdevChanges (its monitor socket), and through Clock by everything that
// waits.

#include "loop/clock.h"

#include <functional>
#include <memory>

// One file descriptor being watched. Destroying it ends the watch, also from
// inside its own callback.
class FdWatch {
public:
    virtual ~FdWatch() = default;
};

class Loop : public Clock {
public:
    // Runs `readable` on the main thread whenever `fd` has input, an error or
    // a hang-up, until the returned watch goes.
    virtual std::unique_ptr<FdWatch> watch(int fd, std::function<void()> readable) = 0;
    // Runs `fn` on the main thread whenever `fd` reports an exceptional
    // condition (POLLPRI, with the POLLERR that comes with it), never for
    // input: how /proc/self/mountinfo tells of a change of the mount table.
    virtual std::unique_ptr<FdWatch> priority(int fd, std::function<void()> fn) = 0;
};

// Ends the process when called off the main thread: every callback of the
// application checks this first.
void mainThread(const char* where);
