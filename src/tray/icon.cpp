#include "tray/icon.h"

#include "model/lang.h"

#include <QIconEngine>
#include <QLibraryInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>

namespace status {

bool slow(const std::vector<PortState>& ports) {
    return anySlowStorage(ports);
}

std::string text(bool slow) {
    return slow ? i18n::tr("Plugscope: slow connection") : "Plugscope";
}

namespace {

// The halo has the glyph's opposite lightness, half opaque.
QColor haloFor(const QColor& glyph) {
    return glyph.lightnessF() < 0.5 ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 150);
}

// Orange in the middle of the lightness range shows on black and on white.
const QColor dotColor(230, 97, 0);

} // namespace

Look look(const std::string& host, const QColor& text) {
    // GNOME Shell's top bar is black in its light and dark styles alike, and
    // its label text near white.
    const QColor glyph = host == "gnome-shell" ? QColor(238, 238, 236) : text;
    return Look{glyph, haloFor(glyph), dotColor};
}

QString symbolicName(bool slow, const std::vector<std::string>& dirs) {
    const std::string name = slow ? "plugscope-slow-symbolic" : "plugscope-symbolic";
    for (const std::string& d : dirs) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(
                std::filesystem::path(d) / "icons/hicolor/scalable/status" / (name + ".svg"), ec))
            return QString::fromStdString(name);
    }
    return {};
}

std::vector<std::string> dataDirs() {
    std::vector<std::string> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        out.push_back(dataHome);
    else if (home && *home)
        out.push_back(std::string(home) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

namespace {

// The picture lives on a 24 x 16 canvas with y up; it is scaled to fit the
// requested rectangle, keeping its proportions, and centred.
constexpr double canvasW = 24, canvasH = 16;
constexpr double haloWidth = 1.0; // canvas units beyond each shape's edge

class Engine : public QIconEngine {
public:
    Engine(bool slow, Look look, QString name)
        : slow_(slow), look_(std::move(look)), name_(std::move(name)) {}

    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const double s = std::min(rect.width() / canvasW, rect.height() / canvasH);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.x() + (rect.width() - canvasW * s) / 2,
                     rect.y() + (rect.height() + canvasH * s) / 2);
        p->scale(s, -s); // y up from the canvas's bottom-left corner
        const double fade = mode == QIcon::Disabled ? 0.5 : 1;
        auto faded = [fade](QColor c) {
            c.setAlphaF(c.alphaF() * fade);
            return c;
        };
        const QRectF capsule(1, 4, 17, 8), bar(5, 7.1, 9, 1.8), dot(19, 10.5, 4.5, 4.5);

        // The halo: every shape widened, beneath the shapes themselves.
        if (look_.halo.alpha() > 0) {
            const QColor h = faded(look_.halo);
            p->setPen(QPen(h, 1.5 + 2 * haloWidth));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(capsule, 4, 4);
            p->setPen(QPen(h, 2 * haloWidth));
            p->setBrush(h);
            p->drawRoundedRect(bar, 0.9, 0.9);
            if (slow_) p->drawEllipse(dot);
        }
        const QColor c = faded(look_.glyph);
        p->setPen(QPen(c, 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(capsule, 4, 4);
        p->setPen(Qt::NoPen);
        p->setBrush(c);
        p->drawRoundedRect(bar, 0.9, 0.9);
        if (slow_) {
            p->setBrush(faded(look_.dot));
            p->drawEllipse(dot);
        }
        p->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return draw(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // QIcon::pixmap(size, dpr) hands over the size in device pixels before
        // Qt 6.8 and in logical pixels from 6.8 on.
        static const bool logical = QLibraryInfo::version() >= QVersionNumber(6, 8);
        return draw(logical ? (QSizeF(size) * scale).toSize() : size, mode, state, scale);
    }

    // The icon drawn afresh at `pixels` device pixels, never scaled from a
    // smaller picture.
    QPixmap draw(const QSize& pixels, QIcon::Mode mode, QIcon::State state, qreal scale) {
        QPixmap pm(pixels);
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

    // What a StatusNotifierItem announces as its IconName.
    QString iconName() override { return name_; }

    QIconEngine* clone() const override { return new Engine(slow_, look_, name_); }
    QString key() const override { return QStringLiteral("plugscope-status"); }

private:
    bool slow_;
    Look look_;
    QString name_;
};

} // namespace

QIcon icon(bool slow, const Look& look, const QString& name) {
    return QIcon(new Engine(slow, look, name));
}

} // namespace status
