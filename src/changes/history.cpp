#include "changes/history.h"

void History::note(std::vector<PortState>& ports) {
    const double now = clock_.now();
    for (PortState& p : ports) {
        Track& t = tracks_[p.number];
        const bool began = p.active && (!t.active || t.uuid != p.uuid);
        const bool ended = t.active && (!p.active || t.uuid != p.uuid);
        if (ended && !t.seen.empty() && !t.seen.back().ended) t.seen.back().ended = now;
        if (began) t.seen.push_back(Connection{now, std::nullopt});
        t.active = p.active;
        t.uuid = p.uuid;
        // Connections that ended before the window are forgotten; the one
        // that lasts is kept however old it is.
        while (!t.seen.empty() && t.seen.front().ended && *t.seen.front().ended < now - window)
            t.seen.pop_front();
        while (t.seen.size() > cap)
            t.seen.pop_front();
        std::size_t recent = 0;
        for (const Connection& c : t.seen)
            if (c.began >= now - window) ++recent;
        if (recent >= drops) t.dropping = true;
        // One connection that has held for the whole window ends it.
        if (t.active && !t.seen.empty() && now - t.seen.back().began >= window) t.dropping = false;
        // So does a port left empty for the whole window.
        if (!t.active && recent == 0) t.dropping = false;
        p.dropping = p.active && t.dropping;
    }
}

std::vector<History::Connection> History::connections(std::int64_t port) const {
    const auto it = tracks_.find(port);
    if (it == tracks_.end()) return {};
    return {it->second.seen.begin(), it->second.seen.end()};
}
