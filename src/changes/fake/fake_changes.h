#pragma once
// Change notifications for tests: the test fires the registered callbacks,
// makes opening or one registration fail, or breaks the channel.
//
// Implements: ChangeSource (changes/changes.h).

#include "changes/changes.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class FakeChanges : public ChangeSource {
public:
    bool opens = true;
    std::string why;
    int failing = -1; // index of a registration that fails
    std::vector<std::pair<std::string, std::string>> registered;
    std::vector<std::function<void()>> callbacks;

    bool open() override { return opens; }
    std::string error() const override { return why; }
    std::optional<std::uint32_t> add(std::string_view cls, std::string_view type,
                                     std::function<void()> fn) override {
        const int i = int(registered.size());
        registered.emplace_back(cls, type);
        if (i == failing) return std::nullopt;
        callbacks.push_back(std::move(fn));
        return std::uint32_t(100 + i);
    }
    std::function<void(const std::string&)> failure;
    void failed(std::function<void(const std::string&)> fn) override { failure = std::move(fn); }
};
