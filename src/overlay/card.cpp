#include "overlay/card.h"

#include "loop/trace.h"
#include "model/lang.h"
#include "model/text.h"
#include "overlay/symbols.h"
#include "screens/geometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Text sizes in points of the screen coordinate system, which are Qt's
// device-independent pixels: a card must fit the 100-point panel.
constexpr int titleSize = 15;
constexpr int smallSize = 11;
constexpr double symbolSize = 17; // the 13-point symbol's drawing square
constexpr double ejectSymbolSize = 14;
constexpr int symbolWidth = 18;
constexpr int ejectWidth = 28;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string join(const std::vector<std::string>& v, const std::string& sep) {
    std::string out;
    for (const auto& s : v) {
        if (!out.empty()) out += sep;
        out += s;
    }
    return out;
}

QFont uiFont(int pixels, QFont::Weight weight) {
    QFont f = QApplication::font(); // the desktop's UI font
    f.setPixelSize(pixels);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void fillSymbol(QPainter& p, const std::string& name, double size, const QRectF& box,
                const QColor& color) {
    QPainterPath path = symbols::path(name, size);
    path.translate(box.center() - QPointF(size / 2, size / 2));
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, color);
}

// A symbol in a fixed-width frame, centred, tinted.
class SymbolView : public QWidget {
public:
    SymbolView(double size, int width, QWidget* parent) : QWidget(parent), size_(size) {
        setFixedSize(width, int(std::ceil(size)) + 2);
    }
    void set(const std::string& name, const QColor& color) {
        name_ = name;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        fillSymbol(p, name_, size_, rect(), color_);
    }

private:
    double size_;
    std::string name_;
    QColor color_;
};

// The eject button: a faint circle that is also its hit area, the eject
// symbol in it.
class EjectButton : public QAbstractButton {
public:
    explicit EjectButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(ejectWidth, ejectWidth);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAttribute(Qt::WA_AlwaysShowToolTips); // the panel is never the active window
    }
    QSize sizeHint() const override { return QSize(ejectWidth, ejectWidth); }

protected:
    bool hitButton(const QPoint& pos) const override {
        const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
        return std::hypot(d.x(), d.y()) <= ejectWidth / 2.0;
    }
    void paintEvent(QPaintEvent*) override {
        const CardColors c = CardColors::of(palette());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor circle = c.primary;
        circle.setAlphaF(isDown() ? 0.22 : underMouse() ? 0.16 : 0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(QRectF(rect()));
        // The triangle sits a little high in its square; nudge it to look centred.
        fillSymbol(p, "eject.fill", ejectSymbolSize, QRectF(rect()).translated(0, -0.5), c.primary);
    }
};

// A small indeterminate progress indicator: eight fading spokes.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent), anim_(new QVariantAnimation(this)) {
        setFixedSize(ejectWidth, 18);
        anim_->setStartValue(0);
        anim_->setEndValue(8);
        anim_->setDuration(800);
        anim_->setLoopCount(-1);
        QObject::connect(anim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void showEvent(QShowEvent*) override { anim_->start(); }
    void hideEvent(QHideEvent*) override { anim_->stop(); }
    void paintEvent(QPaintEvent*) override {
        const CardColors c = CardColors::of(palette());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(QRectF(rect()).center());
        const int head = anim_->currentValue().toInt();
        for (int i = 0; i < 8; ++i) {
            QColor col = c.primary;
            col.setAlphaF(0.2 + 0.8 * double((i - head + 8) % 8) / 7);
            QPen pen(col, 1.8, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            const double a = i * std::numbers::pi / 4;
            p.drawLine(QPointF(std::sin(a) * 3.6, -std::cos(a) * 3.6),
                       QPointF(std::sin(a) * 7, -std::cos(a) * 7));
        }
    }

private:
    QVariantAnimation* anim_; // a child, so a screenshot can hold it still
};

QLabel* label(const QFont& font, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setAttribute(Qt::WA_AlwaysShowToolTips);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(false);
    l->setFont(font);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return l;
}

// Sets one line of text, shortened with "…" where it would not fit `room`
// (only texts that could not fit the panel at all); the full text is then
// the label's tooltip.
void setLine(QLabel* l, const QString& text, int room) {
    const QFontMetrics fm(l->font());
    const bool fits = fm.horizontalAdvance(text) <= room;
    l->setText(fits ? text : fm.elidedText(text, Qt::ElideRight, room));
    l->setToolTip(fits ? QString() : text);
}

void color(QLabel* l, const QColor& c) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}

} // namespace

CardColors CardColors::of(const QPalette& palette) {
    CardColors c;
    c.dark = palette.color(QPalette::Window).lightness() < 128;
    if (c.dark) {
        c.fill = QColor(36, 36, 40, 242);
        c.border = QColor(255, 255, 255, 40);
        c.primary = QColor(245, 245, 247);
    } else {
        c.fill = QColor(248, 248, 250, 246);
        c.border = QColor(0, 0, 0, 34);
        c.primary = QColor(28, 28, 30);
    }
    c.secondary = c.primary;
    c.secondary.setAlphaF(c.dark ? 0.62 : 0.64);
    return c;
}

QColor CardColors::tint(Tint t) const {
    switch (t) {
    case Tint::Orange:
        return dark ? QColor(255, 159, 10) : QColor(230, 126, 0);
    case Tint::Green:
        return dark ? QColor(48, 209, 88) : QColor(30, 160, 66);
    case Tint::Secondary:
        break;
    }
    return secondary;
}

void Glass::paint(QPainter& painter, const QRectF& r, const CardColors& c) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5); // keeps the 1-point border crisp
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.fill);
    painter.drawRoundedRect(box, radius - 0.5, radius - 0.5);
    painter.restore();
}

std::vector<std::string> Card::volumes(const PortState& p) {
    std::vector<std::string> out;
    for (const auto& d : p.devices)
        out.insert(out.end(), d.volumes.begin(), d.volumes.end());
    return out;
}

std::string Card::line(const PortState& p, const std::string& state) {
    if (state == "busy") return i18n::tr("Ejecting …");
    if (state == "ok") return i18n::tr("Ejected, safe to unplug");
    if (state == "fail") return i18n::tr("In use, not ejected");
    if (state == "unavailable") return i18n::tr("Not ejected: disk service unavailable");
    if (auto v = p.verdict()) return *v;
    return p.detail();
}

std::string Card::quietTitle(const PortState& p) {
    // Without a data device a port may still charge or drive a display:
    // that is what it is for, not missing data.
    if (const auto w = p.chargingWatts()) return std::to_string(*w) + " W";
    if (p.display) return i18n::tr("Display");
    return i18n::tr("No data");
}

CardFace Card::face(const PortState& p, bool settled, bool interactive, const std::string& state) {
    CardFace f;
    const auto speed = p.speedText();
    if (p.slowStorage()) {
        f.symbol = "exclamationmark";
        f.tint = Tint::Orange;
    } else if (speed) {
        f.symbol = "bolt.fill";
        f.tint = Tint::Green;
    } else {
        f.symbol = "cable.connector";
        f.tint = Tint::Secondary;
    }
    f.title = speed ? *speed : settled ? quietTitle(p) : i18n::tr("Detecting …");
    if (settled || speed) {
        f.line = line(p, state);
        if (state.empty() && p.verdict()) f.detail = p.detail();
    }
    const auto vols = volumes(p);
    if (interactive && !vols.empty()) {
        f.eject = state == "busy" ? EjectPart::Busy
                  : state == "ok" ? EjectPart::Done
                                  : EjectPart::Button;
        f.tooltip = i18n::tr("Eject: ") + join(vols, ", ");
        f.accessible = i18n::tr("Eject");
    }
    if (interactive && p.dock && !p.dock->authorized && state.empty()) {
        f.allow = i18n::tr("Allow");
        f.always = i18n::tr("Always allow");
    }
    // Device and volume names show as the dump shows them: no control,
    // bidirectional or invisible character reaches the screen.
    f.title = text::controlsReplaced(f.title);
    for (auto* t : {&f.line, &f.detail})
        if (*t) *t = text::controlsReplaced(**t);
    f.tooltip = text::controlsReplaced(f.tooltip);
    return f;
}

Card::Card(const PortState& p, bool settled, bool left, bool interactive, EjectFn eject,
           QWidget* parent, ApproveFn approve)
    : QWidget(parent), p_(p), settled_(settled), left_(left), interactive_(interactive),
      ejectFn_(std::move(eject)), approveFn_(std::move(approve)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 10, 15, 10);
    row->setSpacing(11);
    row->setSizeConstraint(QLayout::SetFixedSize); // natural size, never stretched

    symbol_ = new SymbolView(symbolSize, symbolWidth, this);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    title_ = label(uiFont(titleSize, QFont::DemiBold), this);
    line_ = label(uiFont(smallSize, QFont::Normal), this);
    detail_ = label(uiFont(smallSize, QFont::Normal), this);
    column->addWidget(title_, 0, Qt::AlignLeft);
    column->addWidget(line_, 0, Qt::AlignLeft);
    column->addWidget(detail_, 0, Qt::AlignLeft);
    row->addLayout(column);

    auto* button = new EjectButton(this);
    QObject::connect(button, &QAbstractButton::clicked, this, [this] { this->eject(); });
    button_ = button;
    spinner_ = new Spinner(this);
    check_ = new SymbolView(symbolSize, ejectWidth, this);
    for (QWidget* w : {button_, spinner_, check_})
        row->addWidget(w, 0, Qt::AlignVCenter);

    // "Allow" above "Always allow": the system's Thunderbolt service is
    // asked; what the port is then comes as a new card.
    auto* asks = new QVBoxLayout;
    asks->setSpacing(2);
    asks->setContentsMargins(0, 0, 0, 0);
    for (auto [slot, always] : {std::pair{&allow_, false}, std::pair{&always_, true}}) {
        auto* b = new QPushButton(this);
        b->setFont(uiFont(smallSize, QFont::DemiBold));
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        QObject::connect(b, &QAbstractButton::clicked, this, [this, always = always] {
            if (approveFn_ && p_.dock) approveFn_(p_.number, p_.dock->uid, always);
        });
        asks->addWidget(b, 0, Qt::AlignRight);
        *slot = b;
    }
    row->addLayout(asks);

    refresh();
}

QAbstractButton* Card::allowButton(bool always) const {
    QAbstractButton* b = always ? always_ : allow_;
    return b->isHidden() ? nullptr : b;
}

QWidget* Card::ejectButton() const {
    return button_->isHidden() ? nullptr : button_;
}

void Card::refresh() {
    const CardFace f = face();
    const CardColors c = CardColors::of(palette());

    // The widest the text column may be for the card to fit its panel.
    int trailing = f.eject == EjectPart::None ? 0 : 11 + ejectWidth;
    for (auto [b, text] : {std::pair{allow_, &f.allow}, std::pair{always_, &f.always}}) {
        b->setVisible(!text->empty());
        b->setText(q(*text));
    }
    if (!f.allow.empty())
        trailing += 11 + std::max(allow_->sizeHint().width(), always_->sizeHint().width());
    const int room =
        int(geom::panelWidth) - 2 * CardHost::margin - 15 - symbolWidth - 11 - trailing - 15 - 2;

    static_cast<SymbolView*>(symbol_)->set(f.symbol, c.tint(f.tint));
    setLine(title_, q(f.title), room);
    color(title_, c.primary);
    for (auto [l, text] : {std::pair{line_, f.line}, std::pair{detail_, f.detail}}) {
        l->setVisible(text.has_value());
        setLine(l, text ? q(*text) : QString(), room);
        color(l, c.secondary);
    }
    setAccessibleName(q(f.title + (f.line ? " · " + *f.line : "")));
    button_->setVisible(f.eject == EjectPart::Button);
    button_->setToolTip(q(f.tooltip));
    button_->setAccessibleName(q(f.accessible));
    spinner_->setVisible(f.eject == EjectPart::Busy);
    check_->setVisible(f.eject == EjectPart::Done);
    static_cast<SymbolView*>(check_)->set("checkmark", c.primary);
    // Whatever the text column needs now, at least the width it had (the
    // trailing button, spinner and check mark are all equally wide).
    line_->setMinimumWidth(keepColumn_);
    update();
}

void Card::eject() {
    if (state_ == "busy" || state_ == "ok") return;
    // The card keeps the width it had when pressed while it shows the
    // progress and the outcome: it must not shrink away from the pointer.
    if (!keepColumn_)
        for (const QLabel* l : {title_, line_, detail_})
            if (!l->isHidden()) keepColumn_ = std::max(keepColumn_, l->sizeHint().width());
    state_ = "busy";
    refresh();
    const std::vector<std::string> vols = volumes(p_);
    if (!ejectFn_) return finish(arb::Result::Failed);
    // The answer may come after this card has been replaced and destroyed.
    QPointer<Card> self(this);
    ejectFn_(vols, [self](arb::Result r) {
        if (self) self->finish(r);
    });
}

std::string Card::stateOf(arb::Result r) {
    switch (r) {
    case arb::Result::Done:
        return "ok";
    case arb::Result::Unavailable:
        return "unavailable";
    case arb::Result::Busy:
    case arb::Result::Failed:
        break;
    }
    return "fail";
}

void Card::finish(arb::Result r) {
    if (state_ != "busy") return; // one answer per press
    state_ = stateOf(r);
    refresh();
    if (finished_) finished_();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glass::paint(p, QRectF(rect()), CardColors::of(palette()));
    if (!painted_) {
        painted_ = true;
        trace::note("paint", p_.number); // the card's first frame
    }
}

void Card::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange && title_) refresh(); // the theme changed
    QWidget::changeEvent(e);
}

CardHost::CardHost(Card* card, QWidget* parent) : QWidget(parent), card_(card) {
    card_->setParent(this);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(margin, margin, margin, margin);
    box->setSpacing(0);
    box->addWidget(card_, 0, (card_->left() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
}

QSize CardHost::sizeHint() const {
    return card_->sizeHint() + QSize(2 * margin, 2 * margin);
}
