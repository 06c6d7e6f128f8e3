#pragma once
// Desktop notifications: the one way left to show a card where no window can
// be put on screen (a Wayland compositor with neither layer-shell nor
// Xwayland, such as GNOME Shell run with --no-x11).
//
// Implemented by: FreedesktopNotifier (notify/dbus, org.freedesktop.Notifications),
// FakeNotifier (notify/fake). Called by: NoticeCards.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace notify {

// One notification: a title, the lines beneath it, and the actions offered
// as buttons (key and label).
struct Notice {
    std::string title;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> actions;
    int timeoutMs = -1; // -1: the server's default
    friend bool operator==(const Notice&, const Notice&) = default;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Whether a notification server answers.
    virtual bool available() const = 0;
    // Shows `n` in place of notification `replaces` (0: a new one); its id,
    // none when the server did not take it.
    virtual std::optional<std::uint32_t> show(std::uint32_t replaces, const Notice& n) = 0;
    virtual void close(std::uint32_t id) = 0;
    // Runs with the id and the action's key when the user picks an action.
    virtual void onAction(std::function<void(std::uint32_t, const std::string&)> fn) = 0;
    // Runs with the id when a notification went away (timed out, dismissed).
    virtual void onClosed(std::function<void(std::uint32_t)> fn) = 0;
};

} // namespace notify
