#include "tray/qt_platform.h"

#include <QDir>
#include <QLibraryInfo>

bool qtPlatform(const char* name) {
    // Platform plugins are named libq<name>*.so (libqxcb.so, libqwayland-generic.so),
    // in Qt's plugin folder or one of $QT_PLUGIN_PATH.
    QStringList roots = qEnvironmentVariable("QT_PLUGIN_PATH").split(':', Qt::SkipEmptyParts);
    roots << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    const QString pattern = QStringLiteral("libq%1*.so").arg(QString::fromUtf8(name));
    for (const QString& root : roots)
        if (!QDir(root + QStringLiteral("/platforms")).entryList({pattern}, QDir::Files).isEmpty())
            return true;
    return false;
}
