#pragma once
// The command line: which of the program's modes the arguments ask for.
// Pure: no I/O, so every combination can be tested directly.

#include <string>
#include <vector>

namespace Options {

enum class Mode {
    Tray,      // the tray application (with --demo / --demo-hover read by it)
    Dump,      // --dump: one line per port
    Json,      // --json: one JSON document
    Watch,     // --watch: the dump report again whenever it changes
    WatchJson, // --watch --json: one JSON document per line, at start and on change
    Help,      // --help, -h
    Version,   // --version
    Unknown,   // an option the program does not know
};

struct Parsed {
    Mode mode = Mode::Tray;
    std::string unknown; // the first unknown option, for Mode::Unknown
};

// `args` without the program name. An option matches a whole argument in any
// position; arguments that do not begin with "-" are ignored, as is
// everything after "--". --help wins over everything, then --version, then an
// unknown option, then the report modes.
Parsed parse(const std::vector<std::string>& args);

// "Usage: plugscope [...]", one line, no newline.
std::string usage();
// The usage line and one line per option, newline-terminated.
std::string help();
// The one-line complaint about an unknown option (shown safely: control
// characters and ill-formed UTF-8 replaced), newline-terminated.
std::string unknown(const std::string& option);

} // namespace Options
