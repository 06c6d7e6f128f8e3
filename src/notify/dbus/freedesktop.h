#pragma once
// Notifications through the server on the session bus
// (org.freedesktop.Notifications: GNOME Shell, Plasma, mako, dunst, ...).
// Calls are short blocking ones; the answers to actions and closings arrive
// as signals on the main thread.
//
// Implements: notify::Notifier (notify/notify.h). Made by: the tray module's launch.

#include "notify/notify.h"

#include <QDBusConnection>
#include <QObject>

class FreedesktopNotifier : public QObject, public notify::Notifier {
    Q_OBJECT
public:
    // `app` names the program, `entry` its desktop entry (without .desktop).
    FreedesktopNotifier(QDBusConnection bus, std::string app, std::string entry);

    bool available() const override { return available_; }
    std::optional<std::uint32_t> show(std::uint32_t replaces, const notify::Notice& n) override;
    void close(std::uint32_t id) override;
    void onAction(std::function<void(std::uint32_t, const std::string&)> fn) override {
        action_ = std::move(fn);
    }
    void onClosed(std::function<void(std::uint32_t)> fn) override { closed_ = std::move(fn); }

    // The body as the server takes it: lines joined, and `&`, `<`, `>`
    // written as entities where the server reads markup (a volume's name is
    // shown as it is, never as markup).
    static std::string body(const std::vector<std::string>& lines, bool markup);

private Q_SLOTS:
    void invoked(uint id, const QString& key);
    void gone(uint id, uint reason);

private:
    QDBusConnection bus_;
    std::string app_, entry_;
    bool available_ = false;
    bool markup_ = false;
    bool actions_ = false;
    std::function<void(std::uint32_t, const std::string&)> action_;
    std::function<void(std::uint32_t)> closed_;
};
