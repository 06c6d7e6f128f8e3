#pragma once
// The login item as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/plugscope.desktop (default ~/.config). Enabled
// while the file exists and does not say Hidden=true.

#include "login/login.h"

#include <functional>
#include <string>
#include <vector>

class XdgAutostart : public LoginItem {
public:
    // `file` is the entry's path, `program` the absolute path of the program
    // that login should start.
    XdgAutostart(std::string file, std::string program);

    bool enabled() const override;
    std::optional<std::string> enable() override;
    std::optional<std::string> disable() override;

    // The entry's path for an environment (nullptr for unset variables).
    static std::string path(const std::function<const char*(const char*)>& env);
    // The value of Exec= that starts exactly `argv`, quoted by the Desktop
    // Entry rules. A program path the rules cannot carry goes through the shell.
    static std::string exec(std::vector<std::string> argv);
    // The whole entry for `program`.
    static std::string entry(const std::string& program);

private:
    std::string file_;
    std::string program_;
};
