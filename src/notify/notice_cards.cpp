/*
 * Turns each port's card into one desktop notification. shown_ maps a port number to the
 * notification's id, the port state, its settled flag, its duration and the notice last sent. show
 * builds the notice from the card's face and put sends it, reusing the port's id so the server
 * replaces it. The notifier's callbacks keep shown_ in step: a closing forgets the port, and an
 * eject action ejects its volumes and reports progress in the same notification.
 */
#include "notify/notice_cards.h"

#include "model/lang.h"
#include "overlay/card.h"

#include <cmath>

NoticeCards::NoticeCards(notify::Notifier& n, EjectFn eject)
    : notifier_(n), eject_(std::move(eject)) {
    // Both callbacks capture this, so they must not run after this object is gone.
    notifier_.onAction([this](std::uint32_t id, const std::string& key) { action(id, key); });
    // Forgetting the port lets its next show open a new notification instead of replacing an id
    // the server has dropped.
    notifier_.onClosed([this](std::uint32_t id) {
        for (auto it = shown_.begin(); it != shown_.end(); ++it)
            if (it->second.id == id) {
                shown_.erase(it);
                return;
            }
    });
}

notify::Notice NoticeCards::notice(const PortState& p, bool settled, double seconds,
                                   const std::string& state) {
    // As the card with its eject button: the button becomes an action.
    const CardFace f = Card::face(p, settled, true, state);
    notify::Notice n;
    // The card sits beside its port; a notification says which port it is.
    n.title = p.place() + ": " + f.title;
    if (f.line) n.lines.push_back(*f.line);
    if (f.detail) n.lines.push_back(*f.detail);
    if (f.eject == EjectPart::Button) n.actions.emplace_back(ejectAction, i18n::tr("Eject"));
    // For example, 4 seconds become 4000 ms and 2.5 seconds become 2500 ms.
    n.timeoutMs = int(std::lround(seconds * 1000));
    return n;
}

void NoticeCards::show(const PortState& p, bool settled, double seconds, bool) {
    Shown s;
    s.port = p;
    s.settled = settled;
    s.seconds = seconds;
    s.notice = notice(p, settled, seconds);
    put(p.number, std::move(s));
}

void NoticeCards::put(std::int64_t n, Shown s) {
    const auto old = shown_.find(n);
    if (old != shown_.end()) {
        // An unchanged notice is not sent again.
        if (old->second.notice == s.notice) return; // the same text again: leave it be
        s.id = old->second.id;
    }
    const auto id = notifier_.show(s.id, s.notice);
    // A refused notice forgets the port, so visible turns false and the next show starts over from
    // id 0.
    if (!id) {
        shown_.erase(n);
        return;
    }
    s.id = *id;
    shown_[n] = std::move(s);
}

void NoticeCards::hide(std::int64_t n) {
    const auto it = shown_.find(n);
    if (it == shown_.end()) return;
    notifier_.close(it->second.id);
    shown_.erase(it);
}

void NoticeCards::action(std::uint32_t id, const std::string& key) {
    if (key != ejectAction || !eject_) return;
    for (const auto& [n, s] : shown_) {
        if (s.id != id) continue;
        const std::int64_t port = n;
        const auto vols = Card::volumes(s.port);
        if (vols.empty()) return;
        // The entry is looked up again when the outcome arrives; if it was closed or hidden in the
        // meantime, the outcome is dropped.
        auto say = [this, port](const std::string& state) {
            const auto it = shown_.find(port);
            if (it == shown_.end()) return;
            Shown next = it->second;
            next.notice = notice(next.port, next.settled, next.seconds, state);
            put(port, std::move(next));
        };
        // A "busy" face has no eject button, so the notification offers no Eject action while
        // ejecting.
        say("busy");
        eject_(vols, [say](arb::Result r) { say(Card::stateOf(r)); });
        return;
    }
}
