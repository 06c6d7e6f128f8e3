#pragma once
// Names from the freedesktop.org XDG Base Directory, Autostart and Desktop Entry standards.

#include <string_view>

namespace xdg {
inline constexpr const char* configHomeVar = "XDG_CONFIG_HOME";
inline constexpr const char* homeVar = "HOME";
inline constexpr std::string_view defaultConfig = ".config";
inline constexpr std::string_view autostartDir = "autostart";
inline constexpr std::string_view fileName = "plugscope.desktop";
inline constexpr std::string_view group = "[Desktop Entry]";
inline constexpr std::string_view hiddenKey = "Hidden";
inline constexpr std::string_view trueValue = "true";
// Characters that force an Exec argument into double quotes.
inline constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters escaped with a backslash inside a quoted Exec argument.
inline constexpr std::string_view quotedEscapes = "\"`$\\";
// Runs a program whose path the Exec rules cannot carry ('%' or '=' in it):
// the shell receives the path as $0 and never parses it.
inline constexpr std::string_view shell = "/bin/sh";
inline constexpr std::string_view shellScript = "exec \"$0\" \"$@\"";
} // namespace xdg
