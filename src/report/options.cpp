/*
 * Turns the argument list into one Parsed mode and builds the help and complaint texts. parse
 * walks the arguments once, looking each one up in the options table through find and keeping only
 * the first error it meets. After the walk it checks the combinations in a fixed order, so the
 * message shown is the first rule broken. help and find read the same table, so an option added
 * there is listed and accepted, though parse must still test its name to act on it. Every
 * complaint passes the user's text through shown before it can reach a terminal.
 */
#include "report/options.h"

#include "model/lang.h"
#include "model/utf8.h"

#include <algorithm>
#include <optional>

namespace Options {

namespace {

// Kind decides what parse does with an option: Report and Tray names go into lists that are
// checked for clashes, while Switch, Form and Info only set flags.
enum class Kind {
    Report, // selects a report mode
    Tray,   // changes what the tray application does at start
    Form,   // changes what --watch writes
    Info,   // --help, --version
    Switch, // changes what a report mode does
};

struct Option {
    const char* name;
    const char* alias; // a short spelling, or nullptr
    Kind kind;
    const char* help; // English; translated where it is shown
};

// Every option with its one line of help, in the order --help lists them.
constexpr Option options[] = {
    {"--dump", nullptr, Kind::Report, i18n::N_("print one line per USB-C port and exit")},
    {"--json", nullptr, Kind::Report, i18n::N_("print every port as one JSON document and exit")},
    {"--watch", nullptr, Kind::Report,
     i18n::N_("print the report again whenever it changes (with --json: one JSON line each time)")},
    {"--waybar", nullptr, Kind::Form,
     i18n::N_("with --watch: one JSON line for waybar each time (text, tooltip, class)")},
    {"--capture", nullptr, Kind::Report,
     i18n::N_("write everything a scan reads to FILE as a compressed tar archive (for problem "
              "reports)")},
    {"--verbose", "-v", Kind::Switch,
     i18n::N_("with --dump: under each port, one indented line with what the port can do")},
    {"--keep-names", nullptr, Kind::Switch,
     i18n::N_("with --capture: keep volume labels, mount paths and serial numbers")},
    {"--demo", nullptr, Kind::Tray,
     i18n::N_("after start-up, show the card of every connected port")},
    {"--demo-hover", nullptr, Kind::Tray,
     i18n::N_("the same as interactive cards with their eject button")},
    {"--help", "-h", Kind::Info, i18n::N_("show this help and exit")},
    {"--version", nullptr, Kind::Info,
     i18n::N_("show the version and this session's window-system path and exit")},
};

// Compares the whole argument with each name and alias, with no prefix matching, so "--dum" is
// unknown; returns a pointer into the static table, or null.
const Option* find(const std::string& a) {
    for (const Option& o : options)
        if (a == o.name || (o.alias && a == o.alias)) return &o;
    return nullptr;
}

// The user's text as it may reach a terminal: printable characters only.
std::string shown(const std::string& text) {
    std::string out;
    // The text is made valid UTF-8 first, then each byte below 0x20 and 0x7F become '?'; bytes
    // from 0x80 pass, so multibyte characters stay whole, e.g. "a\tb" shows as "a?b".
    for (char c : text::validUtf8(text)) {
        const unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

} // namespace

Parsed parse(const std::vector<std::string>& args) {
    bool help = false, version = false, watch = false, waybar = false, keepNames = false,
         verbose = false;
    std::optional<std::string> file;
    std::string error;
    std::vector<std::string> reports, trays; // distinct, in the order given
    // Errors do not end the walk: error keeps only the first one, and the loop goes on so that a
    // --help or --version later in the list still wins.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        // Words after "--" are neither options nor errors.
        if (a == "--") break;
        // The "=" form takes the rest of the word as the file, which may be empty (refused after
        // the walk), and is then treated as a plain --capture.
        if (a.starts_with("--capture=")) {
            file = a.substr(10);
            a = "--capture";
        } else if (a == "--capture") {
            // The next word becomes the file even when it begins with a dash, e.g. "--capture
            // --dump" writes to a file named "--dump"; only "--" or the end of the list leaves it
            // missing.
            if (i + 1 < args.size() && args[i + 1] != "--")
                file = args[++i];
            else if (error.empty())
                error = needsFile();
        }
        const Option* o = find(a);
        if (!o) {
            // A word beginning with '-' gets the unknown-option message; any other word, the empty
            // string included, gets the not-an-option one.
            if (error.empty()) error = !a.empty() && a[0] == '-' ? unknown(a) : notAnOption(a);
            continue;
        }
        const std::string name = o->name;
        help |= name == "--help";
        version |= name == "--version";
        watch |= name == "--watch";
        waybar |= name == "--waybar";
        keepNames |= name == "--keep-names";
        verbose |= name == "--verbose";
        if (o->kind == Kind::Switch) continue;
        // For Form and Info options list is bound to trays, but nothing is pushed because the next
        // test admits only Report and Tray.
        auto& list = o->kind == Kind::Report ? reports : trays;
        if ((o->kind == Kind::Report || o->kind == Kind::Tray) &&
            std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
    }
    Parsed out;
    // --help is tested before --version and before every error, so "--bogus --help" still prints
    // the help.
    if (help) {
        out.mode = Mode::Help;
        return out;
    }
    if (version) {
        out.mode = Mode::Version;
        return out;
    }
    // --json beside --watch asks for the watch's JSON form, not for a mode of its own.
    const bool json = std::find(reports.begin(), reports.end(), "--json") != reports.end();
    if (error.empty() && waybar && json) error = together("--json", "--waybar");
    // Under --watch, --json leaves the list so it is not counted as a second mode; json stays true
    // and picks WatchJson below.
    if (watch && json) reports.erase(std::find(reports.begin(), reports.end(), "--json"));
    // The clash names the first two modes in the order given, e.g. "--json --dump" gives "--json
    // and --dump".
    if (error.empty() && reports.size() > 1) error = together(reports[0], reports[1]);
    if (error.empty() && !reports.empty() && !trays.empty()) error = together(reports[0], trays[0]);
    if (error.empty() && waybar && !watch) error = onlyWith("--waybar", "--watch");
    const bool capture = std::find(reports.begin(), reports.end(), "--capture") != reports.end();
    // A missing file here means a bare --capture, which needsFile already reported during the
    // walk, so *file below is reached only when a file was given.
    if (error.empty() && capture && file && file->empty()) error = needsFile();
    if (error.empty() && keepNames && !capture) error = onlyWith("--keep-names", "--capture");
    // True only for --dump on its own; --watch also prints the dump report, but --verbose is
    // refused there.
    const bool dump = reports.size() == 1 && reports[0] == "--dump" && !watch;
    if (error.empty() && verbose && !dump) error = onlyWith("--verbose", "--dump");
    if (!error.empty()) {
        out.mode = Mode::Error;
        out.error = error;
    } else if (capture) {
        out.mode = Mode::Capture;
        out.file = *file;
        out.keepNames = keepNames;
    } else if (watch) {
        out.mode = waybar ? Mode::WatchWaybar : json ? Mode::WatchJson : Mode::Watch;
    } else if (json) {
        out.mode = Mode::Json;
    } else if (!reports.empty()) {
        out.mode = Mode::Dump;
        out.verbose = verbose;
    }
    // With no report the mode stays Tray; --demo and --demo-hover are not carried in Parsed.
    return out;
}

std::string usage() {
    return i18n::tr("Usage") +
           ": plugscope [--dump [--verbose] | --json | --watch [--json | --waybar] | --capture " +
           i18n::tr("FILE") + " [--keep-names] | --demo | --demo-hover | --help | --version]";
}

std::string help() {
    std::string out = usage() + "\n\n";
    for (const Option& o : options) {
        std::string name = o.alias ? std::string(o.alias) + ", " + o.name : std::string(o.name);
        if (name == "--capture") name += " " + i18n::tr("FILE");
        // Pads the name to 16 columns, or to one space past it when longer; e.g. "-h, --help" (10
        // characters) gets 6 spaces.
        name.resize(std::max<std::size_t>(name.size() + 1, 16), ' ');
        out += "  " + name + i18n::tr(o.help) + "\n";
    }
    out += "\n" +
           i18n::tr("Without options plugscope runs in the system tray. Details: man plugscope") +
           "\n";
    return out;
}

std::string unknown(const std::string& option) {
    return "plugscope: " + i18n::tr("unknown option") + " \"" + shown(option) + "\"\n";
}

std::string notAnOption(const std::string& word) {
    // The hint appears when the word with "--" in front is a known option, e.g. "dump" suggests
    // --dump.
    const std::string hint =
        find("--" + word) ? " (" + i18n::tr("did you mean") + " --" + shown(word) + "?)" : "";
    return "plugscope: \"" + shown(word) + "\" " +
           i18n::tr("is not an option; options begin with \"-\"") + hint + "\n";
}

std::string needsFile() {
    return "plugscope: --capture " + i18n::tr("needs a file name (--capture FILE)") + "\n";
}

std::string together(const std::string& a, const std::string& b) {
    return "plugscope: " + shown(a) + " " + i18n::tr("and") + " " + shown(b) + " " +
           i18n::tr("cannot be used together") + "\n";
}

std::string onlyWith(const std::string& option, const std::string& with) {
    return "plugscope: " + shown(option) + " " + i18n::tr("only goes with") + " " + shown(with) +
           "\n";
}

} // namespace Options
