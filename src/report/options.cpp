#include "report/options.h"

#include "model/lang.h"
#include "model/utf8.h"

#include <algorithm>
#include <optional>

namespace Options {

namespace {

enum class Kind {
    Report, // selects a report mode
    Tray,   // changes what the tray application does at start
    Info,   // --help, --version
    Switch, // changes what a report mode does
};

struct Option {
    const char* name;
    const char* alias; // a short spelling, or nullptr
    Kind kind;
    const char* de;
    const char* en;
};

// Every option with its one line of help, in the order --help lists them.
constexpr Option options[] = {
    {"--dump", nullptr, Kind::Report, "eine Zeile je USB-C-Anschluss ausgeben und beenden",
     "print one line per USB-C port and exit"},
    {"--json", nullptr, Kind::Report, "alle Anschlüsse als ein JSON-Dokument ausgeben und beenden",
     "print every port as one JSON document and exit"},
    {"--watch", nullptr, Kind::Report,
     "den Bericht bei jeder Änderung neu ausgeben (mit --json: eine JSON-Zeile je Stand)",
     "print the report again whenever it changes (with --json: one JSON line each time)"},
    {"--capture", nullptr, Kind::Report,
     "alles, was eine Abfrage liest, als gepacktes tar-Archiv in DATEI schreiben (für "
     "Fehlerberichte)",
     "write everything a scan reads to FILE as a compressed tar archive (for problem reports)"},
    {"--keep-names", nullptr, Kind::Switch,
     "mit --capture: Datenträgernamen, Einhängepfade und Seriennummern nicht ersetzen",
     "with --capture: keep volume labels, mount paths and serial numbers"},
    {"--demo", nullptr, Kind::Tray, "nach dem Start die Karte jedes verbundenen Anschlusses zeigen",
     "after start-up, show the card of every connected port"},
    {"--demo-hover", nullptr, Kind::Tray, "dasselbe als bedienbare Karten mit Auswerfen-Knopf",
     "the same as interactive cards with their eject button"},
    {"--help", "-h", Kind::Info, "diese Hilfe zeigen und beenden", "show this help and exit"},
    {"--version", nullptr, Kind::Info,
     "Version und Weg zum Fenstersystem in dieser Sitzung zeigen und beenden",
     "show the version and this session's window-system path and exit"},
};

const Option* find(const std::string& a) {
    for (const Option& o : options)
        if (a == o.name || (o.alias && a == o.alias)) return &o;
    return nullptr;
}

// The user's text as it may reach a terminal: printable characters only.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text::validUtf8(text)) {
        const unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

} // namespace

Parsed parse(const std::vector<std::string>& args) {
    bool help = false, version = false, watch = false, keepNames = false;
    std::optional<std::string> file;
    std::string error;
    std::vector<std::string> reports, trays; // distinct, in the order given
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        if (a == "--") break;
        if (a.starts_with("--capture=")) {
            file = a.substr(10);
            a = "--capture";
        } else if (a == "--capture") {
            if (i + 1 < args.size() && args[i + 1] != "--")
                file = args[++i];
            else if (error.empty())
                error = needsFile();
        }
        const Option* o = find(a);
        if (!o) {
            if (error.empty()) error = !a.empty() && a[0] == '-' ? unknown(a) : notAnOption(a);
            continue;
        }
        const std::string name = o->name;
        help |= name == "--help";
        version |= name == "--version";
        watch |= name == "--watch";
        keepNames |= name == "--keep-names";
        if (o->kind == Kind::Switch) continue;
        auto& list = o->kind == Kind::Report ? reports : trays;
        if (o->kind != Kind::Info && std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
    }
    Parsed out;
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
    if (watch && json) reports.erase(std::find(reports.begin(), reports.end(), "--json"));
    if (error.empty() && reports.size() > 1) error = together(reports[0], reports[1]);
    if (error.empty() && !reports.empty() && !trays.empty()) error = together(reports[0], trays[0]);
    const bool capture = std::find(reports.begin(), reports.end(), "--capture") != reports.end();
    if (error.empty() && capture && file && file->empty()) error = needsFile();
    if (error.empty() && keepNames && !capture) error = keepNamesAlone();
    if (!error.empty()) {
        out.mode = Mode::Error;
        out.error = error;
    } else if (capture) {
        out.mode = Mode::Capture;
        out.file = *file;
        out.keepNames = keepNames;
    } else if (watch) {
        out.mode = json ? Mode::WatchJson : Mode::Watch;
    } else if (json) {
        out.mode = Mode::Json;
    } else if (!reports.empty()) {
        out.mode = Mode::Dump;
    }
    return out;
}

std::string usage() {
    return L("Aufruf", "Usage") + ": plugscope [--dump | --json | --watch [--json] | --capture " +
           L("DATEI", "FILE") + " [--keep-names] | --demo | --demo-hover | --help | --version]";
}

std::string help() {
    std::string out = usage() + "\n\n";
    for (const Option& o : options) {
        std::string name = o.alias ? std::string(o.alias) + ", " + o.name : std::string(o.name);
        if (name == "--capture") name += " " + L("DATEI", "FILE");
        name.resize(std::max<std::size_t>(name.size() + 1, 16), ' ');
        out += "  " + name + L(o.de, o.en) + "\n";
    }
    out += "\n" +
           L("Ohne Optionen läuft plugscope im Infobereich der Leiste. Einzelheiten: man "
             "plugscope",
             "Without options plugscope runs in the system tray. Details: man plugscope") +
           "\n";
    return out;
}

std::string unknown(const std::string& option) {
    return "plugscope: " + L("unbekannte Option", "unknown option") + " \"" + shown(option) +
           "\"\n";
}

std::string notAnOption(const std::string& word) {
    const std::string hint = find("--" + word) ? " (" + L("gemeint ist wohl", "did you mean") +
                                                     " --" + shown(word) + "?)"
                                               : "";
    return "plugscope: \"" + shown(word) + "\" " +
           L("ist keine Option; Optionen beginnen mit \"-\"",
             "is not an option; options begin with \"-\"") +
           hint + "\n";
}

std::string needsFile() {
    return "plugscope: --capture " +
           L("braucht einen Dateinamen (--capture DATEI)", "needs a file name (--capture FILE)") +
           "\n";
}

std::string keepNamesAlone() {
    return "plugscope: --keep-names " +
           L("geht nur zusammen mit --capture", "only goes with --capture") + "\n";
}

std::string together(const std::string& a, const std::string& b) {
    return "plugscope: " + shown(a) + " " + L("und", "and") + " " + shown(b) + " " +
           L("gehen nicht zusammen", "cannot be used together") + "\n";
}

} // namespace Options
