/*
 * Adapts the Loop interface to Qt's event loop. Each Timer or FdWatch handle owns a heap-allocated
 * QTimer or QSocketNotifier, and the callback is connected straight to its signal. The handle
 * tracks that object through a QPointer, so it sees null if Qt has already deleted the object.
 * Destroying the handle stops the object and schedules its deletion, so the callback stops firing.
 */
#include "loop/qt/qt_loop.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>

namespace {

class QtTimer : public Timer {
public:
    QtTimer(double seconds, bool repeat, double tolerance, std::function<void()> fn)
        : timer_(new QTimer) {
        timer_->setSingleShot(!repeat);
        // A coarse timer may be moved by up to 5 % of its interval, which is
        // how the platform spends a tolerance; short timers stay precise.
        timer_->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
        // The interval is rounded to the nearest millisecond, so 0.0015 seconds becomes
        // lround(1.5) = 2 ms and 0.0004 seconds becomes 0, which fires on every pass of the event
        // loop.
        timer_->setInterval(int(std::lround(seconds * 1000)));
        // The QTimer is also the connection's context object, so the connection and the moved-in
        // callback end with it.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fn));
        timer_->start();
    }
    ~QtTimer() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater(); // safe even from inside its own timeout
        }
    }
    // Only stops the timer; the object stays, so active() reads false and the destructor still
    // deletes it.
    void cancel() override {
        if (timer_) timer_->stop();
    }
    // A single-shot timer reads false once it has fired; so does a handle whose QTimer is already
    // gone.
    bool active() const override { return timer_ && timer_->isActive(); }

private:
    QPointer<QTimer> timer_;
};

class QtWatch : public FdWatch {
public:
    // Read by default; priority() asks for Exception instead.
    QtWatch(int fd, std::function<void()> fn, QSocketNotifier::Type type = QSocketNotifier::Read)
        : notifier_(new QSocketNotifier(fd, type)) {
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, std::move(fn));
    }
    ~QtWatch() override {
        if (notifier_) {
            notifier_->setEnabled(false);
            notifier_->deleteLater(); // safe even from inside its own signal
        }
    }

private:
    QPointer<QSocketNotifier> notifier_;
};

} // namespace

// The clock starts on the first call, once per process, so the first now() is close to 0 and later
// values are monotonic seconds since then.
double QtLoop::now() const {
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(started.nsecsElapsed()) / 1e9;
}

std::unique_ptr<Timer> QtLoop::once(double seconds, std::function<void()> fn) {
    return std::make_unique<QtTimer>(seconds, false, 0, std::move(fn));
}

std::unique_ptr<Timer> QtLoop::repeat(double seconds, double tolerance, std::function<void()> fn) {
    return std::make_unique<QtTimer>(seconds, true, tolerance, std::move(fn));
}

std::unique_ptr<FdWatch> QtLoop::watch(int fd, std::function<void()> readable) {
    return std::make_unique<QtWatch>(fd, std::move(readable));
}

std::unique_ptr<FdWatch> QtLoop::priority(int fd, std::function<void()> fn) {
    return std::make_unique<QtWatch>(fd, std::move(fn), QSocketNotifier::Exception);
}
