/*
 * Test panels that enter a list of live panels shared with their FakeWindows and leave it when
 * destroyed. An animation keeps only its start values, start time and targets; frame() and alpha()
 * interpolate linearly from the clock each time they are read. Any setter or new animation first
 * settles the running one where it stands.
 */
#include "overlay/fake/fake_windows.h"

#include <algorithm>

namespace {

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

} // namespace

FakePanel::FakePanel(FakeWindows& windows, Clock& clock, const geom::Rect& r)
    : live_(windows.live_), clock_(clock), frame_(r) {
    windows.live_->push_back(this);
}

// lock() fails once the FakeWindows and its list are gone, and then there is nothing to leave.
FakePanel::~FakePanel() {
    if (auto live = live_.lock()) std::erase(*live, this);
}

geom::Rect FakePanel::frame() const {
    // An animation without a target frame leaves the frame where it was.
    if (!running_ || !running_->frame) return frame_;
    // Elapsed fraction, clamped: 0.15 s into a 0.3 s fade gives t = 0.5, and any time past the end
    // stays 1.
    const double t = std::clamp((clock_.now() - started_) / running_->seconds, 0.0, 1.0);
    const geom::Rect& to = *running_->frame;
    return geom::Rect{mix(fromFrame_.x, to.x, t), mix(fromFrame_.y, to.y, t),
                      mix(fromFrame_.w, to.w, t), mix(fromFrame_.h, to.h, t)};
}

double FakePanel::alpha() const {
    if (!running_) return alpha_;
    const double t = std::clamp((clock_.now() - started_) / running_->seconds, 0.0, 1.0);
    return mix(fromAlpha_, running_->alpha, t);
}

void FakePanel::setFrame(const geom::Rect& r) {
    settle();
    frame_ = r;
}

void FakePanel::setAlpha(double a) {
    settle();
    alpha_ = a;
}

void FakePanel::settle() {
    if (!running_) return;
    frame_ = frame();
    alpha_ = alpha();
    running_.reset();
    end_.reset();
}

void FakePanel::animate(const Animation& a, std::function<void()> done) {
    // Settling first makes the new animation start from wherever the old one had got to, and
    // resetting end_ cancels the old end timer so its done never runs.
    settle();
    running_ = a;
    started_ = clock_.now();
    fromFrame_ = frame_;
    fromAlpha_ = alpha_;
    end_ = clock_.once(a.seconds, [this, done = std::move(done)] {
        alpha_ = running_->alpha; // exactly the targets, whatever the rounding of time
        if (running_->frame) frame_ = *running_->frame;
        running_.reset();
        end_.reset();
        // Runs last: it may destroy this panel.
        if (done) done();
    });
}

std::unique_ptr<Panel> FakeWindows::panel(const geom::Rect& r) {
    ++made_;
    return std::make_unique<FakePanel>(*this, clock_, r);
}
