#pragma once
// A login item in memory for tests, which can be made to fail.
//
// Implements: LoginItem (login/login.h).

#include "login/login.h"

#include <optional>
#include <string>

class FakeLogin : public LoginItem {
public:
    bool on = false;
    std::optional<std::string> failure;
    bool enabled() const override { return on; }
    std::optional<std::string> enable() override {
        if (failure) return failure;
        on = true;
        return std::nullopt;
    }
    std::optional<std::string> disable() override {
        if (failure) return failure;
        on = false;
        return std::nullopt;
    }
};
