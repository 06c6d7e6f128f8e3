#pragma once
// Starting the program when the user logs in.
//
// Implemented by: XdgAutostart (login/xdg), FakeLogin (login/fake).
// Called by: Delegate (the menu's check mark and its toggle).

#include <optional>
#include <string>

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool enabled() const = 0;
    // Each returns the error text on failure, nothing on success.
    virtual std::optional<std::string> enable() = 0;
    virtual std::optional<std::string> disable() = 0;
};
