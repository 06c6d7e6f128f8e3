/*
 * Implements Panel as a layer surface showing a Qt widget rendered off-screen. The widget is
 * rendered into a premultiplied QImage at the surface's scale, faded by alpha into a shm buffer
 * and presented. Animations interpolate alpha and position through a QVariantAnimation and redraw
 * on each step. Content repaints are caught by an event filter and merged into one redraw per
 * event-loop pass. Pointer events become Qt mouse events through Mouse, and the input region
 * follows the card unless click-through is on. The surface exists only between front() and out().
 */
#include "desktop/wayland/windows.h"

#include "desktop/wayland/buffer.h"
#include "desktop/wayland/connection.h"
#include "desktop/wayland/input.h"
#include "desktop/wayland/surface.h"
#include "overlay/easing.h"

#include <wayland-client.h>

#include <QEasingCurve>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>
#include <cstring>

#include <linux/input-event-codes.h>

namespace wayland {

void fade(const unsigned char* src, unsigned char* dst, std::size_t bytes, double alpha) {
    // Full alpha copies the bytes unchanged, with no multiply.
    if (alpha >= 1) {
        std::memcpy(dst, src, bytes);
        return;
    }
    // Premultiplied: every channel, colour and alpha alike, scales with it.
    const unsigned k = unsigned(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    for (std::size_t i = 0; i < bytes; ++i)
        dst[i] = static_cast<unsigned char>((src[i] * k + 127) / 255);
}

namespace {

class LayerPanel : public QObject, public Panel, private PointerTarget {
public:
    LayerPanel(Connection& c, const geom::Rect& r) : c_(c), frame_(r) {}
    ~LayerPanel() override {
        stop();
        // The surface goes before the content widget, whose deletion is deferred.
        surface_.reset();
        if (content_) content_->deleteLater();
    }

    void setFrame(const geom::Rect& r) override {
        // A running animation is stopped first so its next step cannot overwrite the new frame.
        stop();
        frame_ = r;
        if (surface_) {
            surface_->move(frame_);
            // move() only stages size, anchor and margins; this commit applies them over the
            // current picture.
            surface_->commit();
        }
    }
    geom::Rect frame() const override { return frame_; }
    void setAlpha(double a) override {
        stop();
        alpha_ = a;
        draw();
    }
    double alpha() const override { return alpha_; }
    void setClickThrough(bool on) override {
        clickThrough_ = on;
        if (surface_) {
            applyInput();
            surface_->commit();
        }
    }
    bool clickThrough() const override { return clickThrough_; }
    void setContent(std::unique_ptr<QWidget> view) override {
        if (content_) {
            content_->removeEventFilter(this);
            content_->hide();
            content_->deleteLater(); // it may be delivering the click that replaced it
        }
        content_ = view.release();
        if (content_) {
            // Laid out and "visible" to Qt, so its children paint and take
            // clicks, but never put on screen by Qt itself.
            content_->setAttribute(Qt::WA_DontShowOnScreen);
            // Sized in whole logical pixels, the same size render() draws.
            content_->setGeometry(0, 0, int(frame_.w), int(frame_.h));
            content_->installEventFilter(this);
            content_->show();
        }
        // Forces a fresh render even if the scale has not changed.
        stale_ = true;
        if (surface_) applyInput();
        draw();
    }
    QWidget* content() const override { return content_; }
    void front() override {
        onScreen_ = true;
        // When a surface is already present or the connection is dead, only the flag changes. A
        // surface the compositor closed is replaced.
        if ((surface_ && !surface_->gone()) || !c_.alive()) return;
        PointerTarget* pointer = this;
        // The first draw comes from the configure callback, because the surface is not ready
        // before it. Each later configure redraws too.
        surface_ = std::make_unique<LayerSurface>(c_, frame_, pointer, [this] { draw(true); });
        applyInput();
        surface_->commit();
    }
    void out() override {
        onScreen_ = false;
        // Destroying the surface unmaps it; buffers_ and image_ stay for the next front().
        surface_.reset();
    }
    bool onScreen() const override { return onScreen_; }

    void animate(const Animation& a, std::function<void()> done) override {
        stop();
        auto* an = new QVariantAnimation;
        an->setStartValue(0.0);
        an->setEndValue(1.0);
        // The duration is in milliseconds: 0.25 s gives 250.
        an->setDuration(int(std::lround(a.seconds * 1000)));
        an->setEasingCurve(easingCurve(a.easing));
        const double a0 = alpha_, a1 = a.alpha;
        const geom::Rect f0 = frame_;
        const std::optional<geom::Rect> f1 = a.frame;
        // Only the position moves. Width and height stay those of the start frame, so the image
        // keeps its size during a slide.
        QObject::connect(an, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
            const double t = v.toDouble();
            alpha_ = a0 + (a1 - a0) * t;
            if (f1) {
                frame_ =
                    geom::Rect{f0.x + (f1->x - f0.x) * t, f0.y + (f1->y - f0.y) * t, f0.w, f0.h};
                if (surface_) surface_->move(frame_);
            }
            // draw(true) commits the new position even when no buffer is free.
            draw(true);
        });
        QObject::connect(an, &QAbstractAnimation::finished, this,
                         [this, an, a1, f1, done = std::move(done)]() mutable {
                             // The end alpha and frame are stored without a draw of their own.
                             alpha_ = a1;
                             if (f1) frame_ = *f1;
                             anim_ = nullptr;
                             an->deleteLater();
                             // Moved out first: `done` may hold and destroy this panel.
                             auto fn = std::move(done);
                             done = nullptr;
                             if (fn) fn();
                         });
        anim_ = an;
        an->start();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The content changed (a new text, the spinner turning): draw it
        // again once the events in hand are through.
        if (o == content_ &&
            (e->type() == QEvent::UpdateRequest || e->type() == QEvent::LayoutRequest))
            later();
        return false;
    }

private:
    void stop() {
        if (!anim_) return;
        // Disconnected first, so neither another step nor the completion handler runs. done is
        // therefore never called for an interrupted animation.
        anim_->disconnect(this);
        anim_->stop();
        anim_->deleteLater();
        anim_ = nullptr;
    }

    void later() {
        // At most one redraw is queued, however many repaint requests arrive in one pass.
        if (queued_) return;
        queued_ = true;
        QTimer::singleShot(0, this, [this] {
            queued_ = false;
            stale_ = true;
            if (surface_) applyInput(); // the card may have grown or shrunk
            draw();
        });
    }

    // Needs surface_ set; each caller checks or has just made it.
    void applyInput() {
        if (clickThrough_ || !content_)
            surface_->input(std::nullopt);
        else {
            const QRect r = inputRect(content_, QSize(int(frame_.w), int(frame_.h)));
            surface_->input(
                geom::Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())});
        }
    }

    // Draws the card at `scale` buffer pixels per logical pixel (1.25, 1.5
    // on fractionally scaled outputs), so it stays sharp there.
    void render(double scale) {
        const int w = int(frame_.w), h = int(frame_.h);
        // Rounded up, less a tiny epsilon so exact products do not gain a pixel: 400 x 1.25 gives
        // 500, not 501.
        image_ = QImage(int(std::ceil(w * scale - 1e-6)), int(std::ceil(h * scale - 1e-6)),
                        QImage::Format_ARGB32_Premultiplied);
        // The ratio lets the widget paint in logical coordinates at the higher resolution.
        image_.setDevicePixelRatio(scale);
        image_.fill(Qt::transparent);
        if (content_) content_->render(&image_, QPoint(), QRegion(), QWidget::DrawChildren);
        stale_ = false;
    }

    // Puts the current picture on screen; `moved` commits a new position
    // even when no buffer is free for a new picture.
    void draw(bool moved = false) {
        if (!surface_ || !surface_->ready()) return;
        const double s = surface_->scale();
        // Re-rendered only when the content changed, nothing was rendered yet, or the scale moved.
        // A change of alpha or position alone reuses the image.
        if (stale_ || image_.isNull() || image_.devicePixelRatio() != s) render(s);
        Buffer* b = buffers_.take(c_.shm(), image_.width(), image_.height());
        if (!b) {
            // Both buffers are with the compositor: try again a frame later.
            if (moved) surface_->commit();
            if (!retry_) {
                retry_ = true;
                QTimer::singleShot(16, this, [this] {
                    retry_ = false;
                    draw();
                });
            }
            return;
        }
        // Copies stride times height bytes into the buffer, which take() sized to the image.
        fade(image_.constBits(), b->data(), std::size_t(b->stride()) * b->height(), alpha_);
        b->busy = true;
        // Buffer pixels and logical size together let present() work out the buffer scale.
        surface_->present(b->buffer(), b->width(), b->height(), int(frame_.w), int(frame_.h));
    }

    // The pointer on the interactive card: where it is, and its left button.
    void enter(double x, double y) override { motion(x, y); }
    void motion(double x, double y) override {
        at_ = QPoint(int(std::floor(x)), int(std::floor(y)));
        // Surface y down becomes global y up from the frame's top, maxY. y 10 on a frame with maxY
        // 500 gives 490.
        c_.setPointer(geom::Point{frame_.x + x, frame_.maxY() - y});
        if (content_) mouse_.move(content_, at_);
    }
    void leave() override { mouse_.away(); }
    void button(std::uint32_t button, bool pressed) override {
        // Only the left button is passed on.
        if (button != BTN_LEFT || !content_) return;
        if (pressed)
            mouse_.press(content_, at_);
        else
            mouse_.release(content_, at_);
        // A redraw, with a refreshed input region, is queued after each press and release.
        later();
    }

    Connection& c_;
    geom::Rect frame_;
    double alpha_ = 1;
    bool clickThrough_ = true;
    bool onScreen_ = false;
    QPointer<QWidget> content_;
    std::unique_ptr<LayerSurface> surface_;
    Buffers buffers_;
    QImage image_;
    bool stale_ = true;
    bool queued_ = false;
    bool retry_ = false;
    QVariantAnimation* anim_ = nullptr;
    QPoint at_;
    Mouse mouse_;
};

} // namespace

std::unique_ptr<Panel> Windows::panel(const geom::Rect& r) {
    return std::make_unique<LayerPanel>(c_, r);
}

} // namespace wayland
