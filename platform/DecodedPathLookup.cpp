/*
 * Rebuilds a path's file system bytes one name at a time. Each step prefers the name's own
 * encoding and otherwise scans the folder for an entry that decodes to the same text.
 */
#include "platform/DecodedPathLookup.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace Lirvo {

namespace {

bool exists(const QByteArray& path)
{
    struct stat info {};
    // lstat, so a name that is a dangling symbolic link still counts as existing.
    return ::lstat(path.constData(), &info) == 0;
}

QByteArray onlyEntryDecodedAs(const QByteArray& folder, const QString& name)
{
    DIR* entries = ::opendir(folder.constData());
    if (!entries)
        return {};
    QByteArray found;
    int matches = 0;
    while (const dirent* entry = ::readdir(entries)) {
        if (QFile::decodeName(entry->d_name) == name) {
            found = entry->d_name;
            ++matches;
        }
    }
    ::closedir(entries);
    // Zero matches, or several entries that decode alike, give empty, and the lookup then fails.
    return matches == 1 ? found : QByteArray();
}

} // namespace

QByteArray FindPathBytes(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    QByteArray found;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray encoded = found + '/' + QFile::encodeName(name);
        if (exists(encoded)) {
            found = encoded;
            continue;
        }
        // At the first name, found is still empty, so the scan reads "/".
        const QByteArray entry = onlyEntryDecodedAs(found.isEmpty() ? QByteArray("/") : found, name);
        if (entry.isEmpty())
            return {};
        found += '/' + entry;
    }
    // A path with no names, such as "/", returns "/".
    return found.isEmpty() ? QByteArray("/") : found;
}

} // namespace Lirvo
