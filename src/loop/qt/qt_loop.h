#pragma once
// The loop on Qt's event loop of the calling (main) thread: QTimers and
// QSocketNotifiers. Needs a QCoreApplication while timers and watches run.
//
// Implements: Loop (loop/loop.h). Made by: the tray application's launch,
// tools and tests that run Qt.

#include "loop/loop.h"

class QtLoop : public Loop {
public:
    double now() const override;
    std::unique_ptr<Timer> once(double seconds, std::function<void()> fn) override;
    std::unique_ptr<Timer> repeat(double seconds, double tolerance,
                                  std::function<void()> fn) override;
    std::unique_ptr<FdWatch> watch(int fd, std::function<void()> readable) override;
    std::unique_ptr<FdWatch> priority(int fd, std::function<void()> fn) override;
};
