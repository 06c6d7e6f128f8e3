#pragma once
// The cards as desktop notifications: each port's card becomes one
// notification (its title, its lines, an "Eject" action where the card has an
// eject button), replaced when the card would change and withdrawn when it
// would fade. The eject action ejects the port's volumes and says the outcome
// in the same notification. Nothing lies on a screen: no card rectangle, no
// edge marker, no hover strip.
//
// Implements: Cards (overlay/cards.h). Made by: the tray module's launch,
// for a session where no card window can be shown.

#include "eject/eject.h"
#include "notify/notify.h"
#include "overlay/cards.h"

#include <map>

class NoticeCards : public Cards {
public:
    NoticeCards(notify::Notifier& n, EjectFn eject);

    // What port `p`'s card says, as a notification lasting `seconds`.
    static notify::Notice notice(const PortState& p, bool settled, double seconds,
                                 const std::string& state = "");

    void show(const PortState& p, bool settled, double seconds = 4,
              bool interactive = false) override;
    void hide(std::int64_t n) override;
    // The server's own timeout stands: it cannot be told a new one without
    // showing the notification again.
    void hideSoon(std::int64_t, double) override {}
    bool visible(std::int64_t n) const override { return shown_.count(n) > 0; }
    std::optional<geom::Rect> card(const PortState&) const override { return std::nullopt; }
    std::optional<geom::Rect> edge(const PortState&) const override { return std::nullopt; }
    std::optional<geom::Rect> strip(const PortState&) const override { return std::nullopt; }

    // The action key of the eject button.
    static constexpr char ejectAction[] = "eject";

private:
    struct Shown {
        std::uint32_t id = 0;
        PortState port{0};
        bool settled = false;
        double seconds = 0;
        notify::Notice notice;
    };
    void action(std::uint32_t id, const std::string& key);
    void put(std::int64_t n, Shown s);

    notify::Notifier& notifier_;
    EjectFn eject_;
    std::map<std::int64_t, Shown> shown_;
};
