/*
 * Keeps one panel per port number, each holding a new Card in a CardHost for every show. show
 * reuses or creates the panel, slides and fades it in, then schedules the fade through hideSoon,
 * which also records in due_ when it falls due. hide takes the panel out of the map and leaves it
 * owned by its fade-out callback. Geometry queries pick the screen anew on each call and give none
 * without one.
 */
#include "overlay/overlay.h"

#include "overlay/card.h"

#include <algorithm>

Overlay::Overlay(Clock& clock, const ScreenSource& screens, EjectFn eject, WindowSystem& windows)
    : clock_(clock), screens_(screens), eject_(std::move(eject)), windows_(windows) {}

std::optional<geom::Screen> Overlay::screen(const ScreenSource& s) {
    return geom::pick(s.screens());
}

std::optional<geom::Rect> Overlay::frame(const PortState& p, const ScreenSource& s) {
    const auto scr = screen(s);
    if (!scr) return std::nullopt;
    return geom::frame(p, scr->frame);
}

std::optional<geom::Rect> Overlay::edge(const PortState& p, const ScreenSource& s) {
    const auto scr = screen(s);
    if (!scr) return std::nullopt;
    return geom::edge(p, scr->frame);
}

std::optional<geom::Rect> Overlay::edge(const PortState& p) const {
    return edge(p, screens_);
}

std::optional<geom::Rect> Overlay::strip(const PortState& p) const {
    const auto scr = screen(screens_);
    if (!scr) return std::nullopt;
    return geom::strip(p, scr->frame);
}

void Overlay::show(const PortState& p, bool settled, double seconds, bool interactive) {
    const auto r = frame(p, screens_);
    if (!r) return;
    const bool isLeft = left(p);
    const std::int64_t n = p.number;
    auto it = panels.find(n);
    const bool fresh = it == panels.end();
    // A new panel is made at its final frame and moved to its start position further down.
    if (fresh) it = panels.emplace(n, windows_.panel(*r)).first;
    Panel& panel = *it->second;

    // Only an interactive card takes clicks.
    panel.setClickThrough(!interactive);
    auto* card = new Card(p, settled, isLeft, interactive, eject_, nullptr, approve_);
    // Example: due at 10.0, outcome at 8.5: 10.0 < 8.5 + 3, so the countdown restarts and the card
    // goes at 11.5.
    card->onFinished([this, n] {
        // An outcome that arrives as the card is about to go stays a while.
        auto d = due_.find(n);
        if (d != due_.end() && d->second < clock_.now() + resultTime) hideSoon(n, resultTime);
    });
    panel.setContent(std::make_unique<CardHost>(card));
    // Only a new panel starts 24 points outward and transparent; a reused one animates on from
    // wherever it is.
    if (fresh) {
        geom::Rect start = *r;
        start.x += isLeft ? -startOffset : startOffset;
        panel.setFrame(start);
        panel.setAlpha(0);
    }
    panel.front();
    panel.animate(Animation{fadeIn, Easing::EaseOut, 1, *r});

    // Each show restarts the countdown, so repeated shows keep the card up.
    hideSoon(n, seconds);
}

void Overlay::hide(std::int64_t n) {
    if (auto t = timers.find(n); t != timers.end() && t->second) t->second->cancel();
    auto it = panels.find(n);
    if (it == panels.end()) return;
    // Erasing first makes visible() false at once, and a show during the fade makes a new panel.
    std::shared_ptr<Panel> panel = std::move(it->second);
    panels.erase(it);
    Panel* raw = panel.get();
    // The fade holds the panel until it has gone.
    raw->animate(Animation{fadeOut, Easing::Default, 0, std::nullopt}, [panel]() mutable {
        // Dropping the captured copy can destroy the panel from inside its own animation callback.
        panel->out();
        panel.reset();
    });
}

void Overlay::hideSoon(std::int64_t n, double seconds) {
    // A card that shows an ejection's progress or outcome stays readable.
    if (auto it = panels.find(n); it != panels.end())
        if (const auto* host = dynamic_cast<const CardHost*>(it->second->content()))
            if (!host->card()->state().empty()) seconds = std::max(seconds, resultTime);
    // operator[] creates an empty slot the first time a port is counted down.
    auto& t = timers[n];
    if (t) t->cancel();
    // Recorded so a card's outcome can tell whether its fade is near.
    due_[n] = clock_.now() + seconds;
    t = clock_.once(seconds, [this, n] { hide(n); });
}

bool Overlay::visible(std::int64_t n) const {
    return panels.count(n) != 0;
}

std::optional<geom::Rect> Overlay::card(const PortState& p) const {
    const auto scr = screen(screens_);
    if (!scr) return std::nullopt;
    const auto it = panels.find(p.number);
    if (it == panels.end()) return std::nullopt;
    double w = foreignWidth;
    // A card's natural width, capped at the panel width.
    if (const auto* host = dynamic_cast<const CardHost*>(it->second->content()))
        w = std::min<double>(host->sizeHint().width(), size.width);
    return geom::card(p, scr->frame, w);
}
