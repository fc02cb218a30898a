#include "platform/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace Lirvo {

QString MakeAbsolutePath(const QString& path, const QString& currentDirectory)
{
    if (path.isEmpty())
        return {};
    QString joined = path;
    if (!path.startsWith(QLatin1Char('/'))) {
        const QString base = currentDirectory.isEmpty() ? QDir::currentPath() : currentDirectory;
        if (!base.startsWith(QLatin1Char('/')))
            return {};
        joined = base + QLatin1Char('/') + path;
    }
    QStringList parts;
    for (const QString& part : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool IsRegularFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode);
}

} // namespace Lirvo
