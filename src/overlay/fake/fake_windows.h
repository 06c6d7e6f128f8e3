#pragma once
// Panels for tests: nothing reaches a screen, and animations advance only with
// the FakeClock (values move linearly; the easing is recorded, not applied).

#include "loop/clock.h"
#include "overlay/window.h"

#include <QWidget>

#include <memory>
#include <vector>

class FakeWindows;

class FakePanel : public Panel {
public:
    FakePanel(FakeWindows& windows, Clock& clock, const geom::Rect& r);
    ~FakePanel() override;

    void setFrame(const geom::Rect& r) override;
    geom::Rect frame() const override;
    void setAlpha(double a) override;
    double alpha() const override;
    void setClickThrough(bool on) override { clickThrough_ = on; }
    bool clickThrough() const override { return clickThrough_; }
    void setContent(std::unique_ptr<QWidget> view) override { content_ = std::move(view); }
    QWidget* content() const override { return content_.get(); }
    void front() override { onScreen_ = true; }
    void out() override { onScreen_ = false; }
    bool onScreen() const override { return onScreen_; }
    void animate(const Animation& a, std::function<void()> done = {}) override;

    // The running animation, if any.
    const std::optional<Animation>& running() const { return running_; }

private:
    void settle(); // fixes the values reached so far and forgets the animation

    // The list of live panels, not the FakeWindows: a panel may outlive it
    // when a pending animation on a fake clock keeps the panel to the end.
    std::weak_ptr<std::vector<FakePanel*>> live_;
    Clock& clock_;
    geom::Rect frame_;
    double alpha_ = 1;
    bool clickThrough_ = true;
    bool onScreen_ = false;
    std::unique_ptr<QWidget> content_;
    std::optional<Animation> running_;
    double started_ = 0;
    geom::Rect fromFrame_;
    double fromAlpha_ = 1;
    std::unique_ptr<Timer> end_;
};

class FakeWindows : public WindowSystem {
public:
    explicit FakeWindows(Clock& clock) : clock_(clock) {}
    std::unique_ptr<Panel> panel(const geom::Rect& r) override;

    // Panels that exist now, oldest first.
    const std::vector<FakePanel*>& live() const { return *live_; }
    // Panels made so far.
    int made() const { return made_; }

private:
    friend class FakePanel;
    Clock& clock_;
    std::shared_ptr<std::vector<FakePanel*>> live_ = std::make_shared<std::vector<FakePanel*>>();
    int made_ = 0;
};
