#pragma once
// The command line: which of the program's modes the arguments ask for.
// Pure: no I/O, so every combination can be tested directly.

#include <string>
#include <vector>

namespace Options {

enum class Mode {
    Tray,        // the tray application (with --demo / --demo-hover read by it)
    Dump,        // --dump: one line per port
    Json,        // --json: one JSON document
    Watch,       // --watch: the dump report again whenever it changes
    Capture,     // --capture FILE: what a scan reads, as a compressed tar
    WatchJson,   // --watch --json: one JSON document per line, at start and on change
    WatchWaybar, // --watch --waybar: one line for waybar's custom module, at start and on change
    Help,        // --help, -h
    Version,     // --version
    Error,       // arguments the program cannot take
};

struct Parsed {
    Mode mode = Mode::Tray;
    // For Mode::Error: the one line that says what is wrong (shown safely:
    // control characters and ill-formed UTF-8 replaced), newline-terminated.
    std::string error;
    // For Mode::Capture: the file to write, and whether names stay as they are.
    std::string file;
    bool keepNames = false;
    // For Mode::Dump: each port's abilities on an indented line beneath it.
    bool verbose = false;
};

// `args` without the program name. An option matches a whole argument in any
// position; everything after "--" is ignored. --help wins over everything,
// then --version; then the first argument that is not an option (an unknown
// option, or a word without a leading dash) is an error, as are two modes at
// once: at most one of --dump, --json, --watch, --capture (--json with
// --watch asks for its JSON form), and the tray's --demo and --demo-hover
// with none of them. --waybar picks the watch's form for waybar: only with
// --watch, never with --json. --capture takes the next argument as its file
// ("--capture=FILE" too); --keep-names goes only with it. --verbose (-v)
// goes only with --dump.
Parsed parse(const std::vector<std::string>& args);

// "Usage: plugscope [...]", one line, no newline.
std::string usage();
// The usage line and one line per option, newline-terminated.
std::string help();
// The one-line complaints, newline-terminated.
std::string unknown(const std::string& option);
std::string notAnOption(const std::string& word);
std::string together(const std::string& a, const std::string& b);
// `option` given without `with`, the option it only goes with.
std::string onlyWith(const std::string& option, const std::string& with);
std::string needsFile();

} // namespace Options
