#pragma once
// Runs the Qt event loop until `done` holds, for at most ten seconds: for
// tests that wait on another process over D-Bus while serving their own
// objects. False when the time ran out.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace support {

inline bool until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace support
