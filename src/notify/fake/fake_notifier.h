#pragma once
// An in-memory notification server for tests: what was shown and closed, in
// order, and actions and closings the test delivers.

#include "notify/notify.h"

#include <map>
#include <string>
#include <vector>

namespace notify {

class FakeNotifier : public Notifier {
public:
    // "show <id> <title>" (a replacement keeps its id) and "close <id>", in order.
    std::vector<std::string> log;
    // The notifications on screen, by id.
    std::map<std::uint32_t, Notice> open;
    // No server answers.
    bool down = false;

    bool available() const override { return !down; }
    std::optional<std::uint32_t> show(std::uint32_t replaces, const Notice& n) override {
        if (down) return std::nullopt;
        const std::uint32_t id = replaces && open.count(replaces) ? replaces : ++last_;
        open[id] = n;
        log.push_back("show " + std::to_string(id) + " " + n.title);
        return id;
    }
    void close(std::uint32_t id) override {
        open.erase(id);
        log.push_back("close " + std::to_string(id));
    }
    void onAction(std::function<void(std::uint32_t, const std::string&)> fn) override {
        action_ = std::move(fn);
    }
    void onClosed(std::function<void(std::uint32_t)> fn) override { closed_ = std::move(fn); }

    // The user picks an action / the server withdraws a notification.
    void pick(std::uint32_t id, const std::string& key) {
        if (action_) action_(id, key);
    }
    void expire(std::uint32_t id) {
        open.erase(id);
        if (closed_) closed_(id);
    }

private:
    std::uint32_t last_ = 0;
    std::function<void(std::uint32_t, const std::string&)> action_;
    std::function<void(std::uint32_t)> closed_;
};

} // namespace notify
