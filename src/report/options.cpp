#include "report/options.h"

#include "model/lang.h"
#include "model/utf8.h"

#include <algorithm>

namespace Options {

namespace {

struct Option {
    const char* name;
    const char* de;
    const char* en;
};

// Every option with its one line of help, in the order --help lists them.
constexpr Option options[] = {
    {"--dump", "eine Zeile je USB-C-Anschluss ausgeben und beenden",
     "print one line per USB-C port and exit"},
    {"--json", "alle Anschlüsse als ein JSON-Dokument ausgeben und beenden",
     "print every port as one JSON document and exit"},
    {"--watch",
     "den Bericht bei jeder Änderung neu ausgeben (mit --json: eine JSON-Zeile je Stand)",
     "print the report again whenever it changes (with --json: one JSON line each time)"},
    {"--demo", "nach dem Start die Karte jedes verbundenen Anschlusses zeigen",
     "after start-up, show the card of every connected port"},
    {"--demo-hover", "dasselbe als bedienbare Karten mit Auswerfen-Knopf",
     "the same as interactive cards with their eject button"},
    {"--help", "diese Hilfe zeigen und beenden", "show this help and exit"},
    {"--version", "Version und Weg zum Fenstersystem in dieser Sitzung zeigen und beenden",
     "show the version and this session's window-system path and exit"},
};

bool known(const std::string& a) {
    if (a == "-h") return true;
    return std::any_of(std::begin(options), std::end(options),
                       [&](const Option& o) { return a == o.name; });
}

} // namespace

Parsed parse(const std::vector<std::string>& args) {
    bool help = false, version = false, dump = false, json = false, watch = false;
    Parsed out;
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a.empty() || a[0] != '-') continue;
        if (!known(a)) {
            if (out.unknown.empty()) out.unknown = a;
            continue;
        }
        help |= a == "--help" || a == "-h";
        version |= a == "--version";
        dump |= a == "--dump";
        json |= a == "--json";
        watch |= a == "--watch";
    }
    if (help)
        out.mode = Mode::Help;
    else if (version)
        out.mode = Mode::Version;
    else if (!out.unknown.empty())
        out.mode = Mode::Unknown;
    else if (watch)
        out.mode = json ? Mode::WatchJson : Mode::Watch;
    else if (json)
        out.mode = Mode::Json;
    else if (dump)
        out.mode = Mode::Dump;
    if (out.mode != Mode::Unknown) out.unknown.clear();
    return out;
}

std::string usage() {
    return L("Aufruf", "Usage") +
           ": plugscope [--dump | --json | --watch [--json] | --demo | --demo-hover | --help | "
           "--version]";
}

std::string help() {
    std::string out = usage() + "\n\n";
    for (const Option& o : options) {
        std::string name = o.name;
        name.resize(std::max<std::size_t>(name.size(), 14), ' ');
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
    // The argument is the user's text: it reaches the terminal only as
    // printable characters.
    std::string shown;
    for (char c : text::validUtf8(option)) {
        const unsigned char u = static_cast<unsigned char>(c);
        shown += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return "plugscope: " + L("unbekannte Option", "unknown option") + " \"" + shown + "\"\n";
}

} // namespace Options
