#pragma once
// One port's card: what it says (a plain function of the port, testable
// without a display), the widget that draws it, its translucent background
// and the host view that carries it inside a panel.
//
// Made by: Overlay, one new Card in a new CardHost for every show.

#include "eject/eject.h"
#include "model/port.h"
#include "overlay/cards.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QPainter;
class QPalette;

enum class Tint { Orange, Green, Secondary };

// "Allow" (always false) or "Always allow" (true) for the dock of a port
// that waits for approval, by its unique id.
using ApproveFn = std::function<void(std::int64_t port, const std::string& uid, bool always)>;

// The eject control at the card's trailing end.
enum class EjectPart {
    None,   // not interactive, or nothing to eject
    Button, // the eject button (also after a failure)
    Busy,   // a small spinner while ejecting
    Done,   // a check mark after success
};

// Everything a card shows, worked out from the port and the card's state.
struct CardFace {
    std::string symbol; // "exclamationmark", "bolt.fill" or "cable.connector"
    Tint tint = Tint::Secondary;
    std::string title;
    std::optional<std::string> line;   // the status line
    std::optional<std::string> detail; // the small line beneath it
    EjectPart eject = EjectPart::None;
    std::string tooltip;    // of the eject control
    std::string accessible; // of the eject control
    // "Allow" and "Always allow": an interactive card of a dock that waits
    // for approval; empty otherwise.
    std::string allow = {}, always = {};
    friend bool operator==(const CardFace&, const CardFace&) = default;
};

// The colours a card is drawn in, chosen from the palette so that a dark
// desktop theme gets a dark card.
struct CardColors {
    bool dark = false;
    QColor fill, border, primary, secondary;
    static CardColors of(const QPalette& palette);
    QColor tint(Tint t) const;
};

// The card background: a translucent rounded rectangle (radius 20) with a
// fine border, dense enough to keep the text readable over any backdrop.
struct Glass {
    static constexpr double radius = 20;
    static void paint(QPainter& painter, const QRectF& r, const CardColors& c);
};

class Card : public QWidget {
    Q_OBJECT
public:
    // `state` of an ejection started from this card: "", "busy", "ok", "fail",
    // "unavailable".
    Card(const PortState& p, bool settled, bool left, bool interactive = false, EjectFn eject = {},
         QWidget* parent = nullptr, ApproveFn approve = {});

    // The volumes of every device, device by device, duplicates kept.
    static std::vector<std::string> volumes(const PortState& p);
    // The status line for an ejection state.
    static std::string line(const PortState& p, const std::string& state);
    // The title of a settled card without a link rate: the charging power of
    // a charger ("60 W"), "Display" for a display, else "No data".
    static std::string quietTitle(const PortState& p);
    // The state an ejection's outcome leaves the card in.
    static std::string stateOf(arb::Result r);
    static CardFace face(const PortState& p, bool settled, bool interactive,
                         const std::string& state);

    CardFace face() const { return face(p_, settled_, interactive_, state_); }
    const PortState& port() const { return p_; }
    bool left() const { return left_; }
    const std::string& state() const { return state_; }

    // The eject button's action: ejects `volumes(port())`; the outcome shows
    // on this card if it still exists when it arrives.
    void eject();

    // The eject button, while one is shown.
    QWidget* ejectButton() const;
    // The "Allow" and "Always allow" buttons, while shown.
    QAbstractButton* allowButton(bool always) const;
    // Runs `fn` when an ejection started from this card has its outcome.
    void onFinished(std::function<void()> fn) { finished_ = std::move(fn); }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void finish(arb::Result r);
    void refresh();

    PortState p_;
    bool settled_;
    bool left_;
    bool interactive_;
    std::string state_;
    EjectFn ejectFn_;
    ApproveFn approveFn_;
    std::function<void()> finished_;
    int keepColumn_ = 0; // the text column's width when the eject button was pressed
    bool painted_ = false;

    QWidget* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* line_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* button_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* check_ = nullptr;
    QAbstractButton* allow_ = nullptr;
    QAbstractButton* always_ = nullptr;
};

// A panel's content view: one card at its natural size, against the panel's
// left or right edge, centred vertically, 14 points from every edge. Panels
// never take focus, so the first click on a card is the one that acts.
class CardHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 14;
    explicit CardHost(Card* card, QWidget* parent = nullptr); // takes the card
    Card* card() const { return card_; }
    // The card's natural size with the margins around it.
    QSize sizeHint() const override;

private:
    Card* card_;
};
