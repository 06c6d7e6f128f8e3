/*
 * Shows desktop notifications through the session bus's notification server and carries its
 * answers back as callbacks. The constructor asks the server once, blocking, for its capabilities;
 * only a well-formed answer makes the notifier available, records whether the body may carry
 * markup and whether actions are shown, and subscribes to the server's action and closing signals.
 * The invoked and gone slots pass those signals on to the functions set through onAction and
 * onClosed. show and close do nothing until the server has answered.
 */
#include "notify/dbus/freedesktop.h"

#include "notify/dbus/names.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

namespace {

// The server is asked once at start what it can do; a shell that is busy
// starting may take seconds to answer. Later calls wait less.
constexpr int firstCallTimeoutMs = 10000;
constexpr int callTimeoutMs = 5000;

// A call to the notification service's object and interface; the caller appends the method's
// arguments with <<.
QDBusMessage call(const char* method) {
    return QDBusMessage::createMethodCall(
        QLatin1String(notify::names::Service), QLatin1String(notify::names::Path),
        QLatin1String(notify::names::Interface), QLatin1String(method));
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, std::string app, std::string entry)
    : bus_(std::move(bus)), app_(std::move(app)), entry_(std::move(entry)) {
    // Without a connection available_ stays false, and no signal is ever connected.
    if (!bus_.isConnected()) return;
    const QDBusMessage r =
        bus_.call(call(notify::names::GetCapabilities), QDBus::Block, firstCallTimeoutMs);
    // An error reply, a timeout or any other shape leaves the notifier unavailable.
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() != 1) return;
    const QStringList caps = r.arguments().at(0).toStringList();
    available_ = true;
    markup_ = caps.contains(QLatin1String(notify::names::BodyMarkup));
    actions_ = caps.contains(QLatin1String(notify::names::Actions));
    // The slot signatures must match the signals' arguments: ActionInvoked carries the id and the
    // action key, NotificationClosed the id and a reason.
    for (const auto& [signal, slot] :
         {std::pair{notify::names::ActionInvoked, SLOT(invoked(uint, QString))},
          std::pair{notify::names::NotificationClosed, SLOT(gone(uint, uint))}})
        bus_.connect(QLatin1String(notify::names::Service), QLatin1String(notify::names::Path),
                     QLatin1String(notify::names::Interface), QLatin1String(signal), this, slot);
}

// For example, lines {"a<b", "c"} give "a&lt;b\nc" with markup and "a<b\nc" without it.
std::string FreedesktopNotifier::body(const std::vector<std::string>& lines, bool markup) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += '\n';
        for (const char c : line) {
            if (markup && c == '&')
                out += "&amp;";
            else if (markup && c == '<')
                out += "&lt;";
            else if (markup && c == '>')
                out += "&gt;";
            else
                out += c;
        }
    }
    return out;
}

std::optional<std::uint32_t> FreedesktopNotifier::show(std::uint32_t replaces,
                                                       const notify::Notice& n) {
    if (!available_) return std::nullopt;
    QStringList actions;
    // The pairs are flattened to key, label, key, label; a server without actions gets an empty
    // list.
    if (actions_)
        for (const auto& [key, label] : n.actions)
            actions << QString::fromStdString(key) << QString::fromStdString(label);
    QVariantMap hints;
    hints.insert(QLatin1String(notify::names::DesktopEntry), QString::fromStdString(entry_));
    hints.insert(QLatin1String(notify::names::Category),
                 QLatin1String(notify::names::DeviceCategory));
    QDBusMessage m = call(notify::names::Notify);
    // The order follows Notify's signature: the desktop entry is also passed as the icon, and a
    // timeout of -1 leaves it to the server.
    m << QString::fromStdString(app_) << uint(replaces) << QString::fromStdString(entry_)
      << QString::fromStdString(n.title) << QString::fromStdString(body(n.lines, markup_))
      << actions << hints << qint32(n.timeoutMs);
    // Only a reply holding exactly one unsigned id counts as taken.
    const QDBusMessage r = bus_.call(m, QDBus::Block, callTimeoutMs);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() != 1 ||
        r.arguments().at(0).metaType().id() != QMetaType::UInt)
        return std::nullopt;
    return r.arguments().at(0).toUInt();
}

void FreedesktopNotifier::close(std::uint32_t id) {
    if (!available_) return;
    QDBusMessage m = call(notify::names::CloseNotification);
    m << uint(id);
    // The message is sent without waiting for a reply, so a failed close goes unnoticed.
    bus_.send(m);
}

void FreedesktopNotifier::invoked(uint id, const QString& key) {
    if (action_) action_(id, key.toStdString());
}

void FreedesktopNotifier::gone(uint id, uint) {
    // The reason is dropped: every closing, whatever its cause, reaches closed_ alike.
    if (closed_) closed_(id);
}
