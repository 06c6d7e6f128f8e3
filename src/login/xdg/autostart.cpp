/*
 * Writes, reads and removes the XDG autostart entry that starts the program at login. path() picks
 * the file from the environment, and entry() builds its text through exec() and the quoting
 * helpers below. enable() writes that text whole, enabled() looks for Hidden=true, and disable()
 * deletes the file.
 */
#include "login/xdg/autostart.h"

#include "login/xdg/names.h"
#include "model/lang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <pwd.h>
#include <unistd.h>

namespace {

// Double quotes go on only for an empty argument or one holding a reserved character, and inside
// them a double quote, backquote, dollar sign or backslash gets a backslash. A percent sign is
// doubled either way. Example: my$app becomes "my\$app", while 50% stays unquoted as 50%%.
std::string quoteArg(const std::string& a) {
    const bool quote = a.empty() || a.find_first_of(xdg::reserved) != std::string::npos;
    std::string out;
    for (char c : a) {
        if (quote && xdg::quotedEscapes.find(c) != std::string_view::npos) out += '\\';
        if (c == '%')
            out += "%%"; // a literal percent sign, not a field code
        else
            out += c;
    }
    return quote ? "\"" + out + "\"" : out;
}

// The escapes of a desktop entry's string values, applied on top of the
// Exec quoting.
std::string escapeValue(const std::string& s) {
    // A backslash added by quoteArg is doubled here, so the file holds two of them.
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A line of only spaces and tabs comes back empty.
std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t");
    const auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

XdgAutostart::XdgAutostart(std::string file, std::string program)
    : file_(std::move(file)), program_(std::move(program)) {}

// With HOME unset or empty the passwd home is used. With no home at all the result starts with
// "/.config".
std::string XdgAutostart::path(const std::function<const char*(const char*)>& env) {
    std::string config;
    const char* xch = env(xdg::configHomeVar);
    // Relative values are invalid and ignored.
    if (xch && *xch == '/') {
        config = xch;
    } else {
        const char* home = env(xdg::homeVar);
        std::string h = home && *home ? home : "";
        if (h.empty())
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        config = h + "/" + std::string(xdg::defaultConfig);
    }
    return config + "/" + std::string(xdg::autostartDir) + "/" + std::string(xdg::fileName);
}

// A path holding '%' or '=' goes behind /bin/sh -c and the script, reaching the shell as $0. Each
// argument is quoted, the arguments are joined by single spaces, and the whole line is escaped as
// a string value.
std::string XdgAutostart::exec(std::vector<std::string> argv) {
    if (!argv.empty() && argv[0].find_first_of("%=") != std::string::npos)
        argv.insert(argv.begin(), {std::string(xdg::shell), "-c", std::string(xdg::shellScript)});
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i)
        line += (i ? " " : "") + quoteArg(argv[i]);
    return escapeValue(line);
}

std::string XdgAutostart::entry(const std::string& program) {
    return std::string(xdg::group) +
           "\n"
           "Type=Application\n"
           "Name=Plugscope\n"
           "Comment=What the USB-C cables and devices can do\n"
           // A program removed since (apt remove) leaves the entry skipped at
           // login, not a start that fails.
           "TryExec=" +
           escapeValue(program) +
           "\n"
           "Exec=" +
           exec({program}) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// A file that cannot be opened counts as disabled. Hidden in any other group is ignored, and key
// and value are compared after trimming.
bool XdgAutostart::enabled() const {
    QFile f(QString::fromStdString(file_));
    if (!f.open(QIODevice::ReadOnly)) return false;
    bool inGroup = false;
    while (!f.atEnd()) {
        // A line longer than the limit is cut, and the rest is handled as another line.
        const std::string line = trim(f.readLine(65536).toStdString());
        if (!line.empty() && line[0] == '[') {
            inGroup = line == xdg::group;
            continue;
        }
        const auto eq = line.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        if (trim(line.substr(0, eq)) == xdg::hiddenKey &&
            trim(line.substr(eq + 1)) == xdg::trueValue)
            return false;
    }
    return true;
}

// The rewritten entry carries no Hidden key, so enabling also undoes a Hidden=true left in the old
// file.
std::optional<std::string> XdgAutostart::enable() {
    const QString file = QString::fromStdString(file_);
    const auto failed = [&](const QString& why) {
        return i18n::tr("Could not write the login item: ") + file_ + ": " + why.toStdString();
    };
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return failed(QString::fromStdString(i18n::tr("could not create its folder")));
    // Written to a temporary file beside it and renamed over it: the entry is
    // either the old one or the complete new one.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return failed(out.errorString());
    const std::string text = entry(program_);
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size()) || !out.commit())
        return failed(out.errorString());
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::disable() {
    QFile f(QString::fromStdString(file_));
    // A file already gone counts as success.
    if (!f.exists() || f.remove()) return std::nullopt;
    return i18n::tr("Could not remove the login item: ") + file_ + ": " +
           f.errorString().toStdString();
}
