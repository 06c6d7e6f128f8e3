#pragma once
// Hardware change notifications: something about a USB device, a cable's
// identity chip or a port's transport state changed. Which entry changed is
// never used; every notification just asks for a refresh.
//
// Implemented by: UdevChanges (changes/udev), NoChanges (here), FakeChanges
// (changes/fake). Called by: Refresher (changes/refresher.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class ChangeSource {
public:
    virtual ~ChangeSource() = default;
    // Opens the notification channel; false (with error() set, or empty when
    // there is nothing to report) when there is none.
    virtual bool open() = 0;
    virtual std::string error() const { return {}; }
    // Registers `fn` for entries of registry class `cls` and notification type
    // `type` ("IOServiceFirstMatch", "IOServiceTerminate"). Returns the
    // registration's handle, or nothing when it failed. `fn` runs on the main
    // thread, once per notification, after the notification has been consumed.
    virtual std::optional<std::uint32_t> add(std::string_view cls, std::string_view type,
                                             std::function<void()> fn) = 0;
    // Runs `fn` on the main thread, once, with the reason, when an open
    // channel breaks for good: no notification arrives after that.
    virtual void failed(std::function<void(const std::string& why)> fn) { (void)fn; }
};

// No notifications at all: used for machines below a root other than "/"
// (and other than the umockdev testbed the process runs in), where the
// once-a-second refresh picks up changes to the tree.
class NoChanges : public ChangeSource {
public:
    bool open() override { return false; }
    std::optional<std::uint32_t> add(std::string_view, std::string_view,
                                     std::function<void()>) override {
        return std::nullopt;
    }
};
