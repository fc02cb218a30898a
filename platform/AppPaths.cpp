/*
 * Finds the executable's folder, from the application object or else from /proc/self/exe, and
 * builds asset paths beneath it.
 */
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Lirvo {

QString ApplicationDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    // An unreadable link gives an empty directory.
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

QString ApplicationAssetPath(const QString& name)
{
    const QString directory = ApplicationDirectory();
    // Empty stays empty rather than becoming "/Assets/<name>".
    if (directory.isEmpty())
        return {};
    return directory + QStringLiteral("/Assets/") + name;
}

} // namespace Lirvo
