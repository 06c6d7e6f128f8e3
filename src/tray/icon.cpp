#include "tray/icon.h"

#include "model/lang.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace status {

bool slow(const std::vector<PortState>& ports) {
    return anySlowStorage(ports);
}

std::string text(bool slow) {
    return slow ? i18n::tr("Plugscope: slow connection") : "Plugscope";
}

namespace {

// The picture lives on a 24 x 16 canvas with y up; it is scaled to fit the
// requested rectangle, keeping its proportions, and centred.
constexpr double canvasW = 24, canvasH = 16;

class Engine : public QIconEngine {
public:
    Engine(bool slow, QColor color) : slow_(slow), color_(color) {}

    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const double s = std::min(rect.width() / canvasW, rect.height() / canvasH);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.x() + (rect.width() - canvasW * s) / 2,
                     rect.y() + (rect.height() + canvasH * s) / 2);
        p->scale(s, -s); // y up from the canvas's bottom-left corner
        QColor c = color_;
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.5);

        QPen pen(c, 1.5);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(1, 4, 17, 8), 4, 4); // capsule
        p->setPen(Qt::NoPen);
        p->setBrush(c);
        p->drawRoundedRect(QRectF(5, 7.1, 9, 1.8), 0.9, 0.9);  // bar
        if (slow_) p->drawEllipse(QRectF(19, 10.5, 4.5, 4.5)); // dot
        p->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // `size` is already in device pixels: drawn afresh at that size, never
        // scaled from a smaller picture.
        QPixmap pm(size);
        pm.setDevicePixelRatio(1);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // Tray hosts that take pictures rather than a painter pick from these.
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24),
                QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QIconEngine* clone() const override { return new Engine(slow_, color_); }
    QString key() const override { return QStringLiteral("plugscope-status"); }

private:
    bool slow_;
    QColor color_;
};

} // namespace

QIcon icon(bool slow, const QColor& color) {
    return QIcon(new Engine(slow, color));
}

} // namespace status
