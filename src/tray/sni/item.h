#pragma once
// A tray item of our own: a StatusNotifierItem on the session bus whose menu
// goes out over DBusMenu, read from a QMenu as it stands when asked. It says
// ItemIsMenu, so that a host opens the menu on a plain click too; a host that
// is told otherwise (as Qt's own tray item tells it) sends Activate instead,
// and under Wayland nothing can open a popup from that. The item registers
// with the watcher at once and again whenever a watcher appears, so a tray
// that starts later still shows it. Calls to the watcher never block.

#include "tray/sni/types.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDBusMessage;
class QMenu;

namespace sni {

class Item : public QObject {
public:
    // `menu` must outlive the item. `id` names the application to the host
    // ("plugscope"), `title` is its readable name.
    Item(QDBusConnection bus, QMenu* menu, QString id, QString title);
    ~Item() override;

    // Whether the item's objects are on the bus.
    bool exported() const { return exported_; }
    // Whether a watcher runs, that is whether any tray may show the item.
    bool watched() const;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);

    // Called when a host that draws no menu of its own asks for one
    // (ContextMenu), with the position it gives. Activate fails: the item
    // is a menu, and hosts then open it.
    std::function<void(QPoint)> activated;

    // The menu as it goes out: the entry `parent` (0: the menu itself) with
    // `depth` levels below it (-1: all), only the properties `names` (empty:
    // all). Unknown `parent`: nullopt.
    std::optional<MenuNode> layout(int parent, int depth, const QStringList& names);
    // Counts every change of the menu; sent with LayoutUpdated.
    uint revision() const { return revision_; }
    // A menu entry's text as DBusMenu writes it: "_" marks the mnemonic
    // where Qt writes "&", and a plain "_" is doubled.
    static QString label(const QString& text);

    // The two objects' handlers, for the bus.
    bool handleItem(const QDBusMessage& m);
    bool handleMenu(const QDBusMessage& m);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerWithWatcher();
    void signal(const char* path, const char* interface, const char* name,
                const QVariantList& args = {});
    QVariantMap itemProperties() const;
    QVariantMap menuProperties() const;
    QVariantMap properties(QAction* a) const;
    MenuNode node(QAction* a, int depth, const QStringList& names);
    QList<MenuNode> children(QMenu* m, int depth, const QStringList& names);
    int idOf(QAction* a);
    QMenu* menuOf(int id) const;
    QAction* actionOf(int id) const;
    void follow(QMenu* m);
    void changed();
    bool menuEvent(int id, const QString& name);

    QDBusConnection bus_;
    QPointer<QMenu> menu_;
    QString id_, title_, service_;
    QString iconName_, toolTip_;
    Pixmaps pixmaps_;
    bool exported_ = false;
    uint revision_ = 1;
    bool pending_ = false;
    int lastId_ = 0;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
    std::unique_ptr<QDBusVirtualObject> itemObject_, menuObject_;
};

} // namespace sni
