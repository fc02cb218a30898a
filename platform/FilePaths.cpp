/*
 * Turns byte paths into absolute ones, tests whether one names a regular file, and builds a
 * one-line name to show, keeping the file system's bytes throughout and decoding text only for the
 * shown name. MakeAbsolutePath falls back to the process's working directory only when the caller
 * passes none.
 */
#include "platform/FilePaths.h"

#include <QFile>
#include <QList>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace Lirvo {

namespace {

QByteArray processDirectory()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // On Linux the native form of std::filesystem::path is the byte string itself, so nothing is
    // decoded. A failing current_path gives empty, which MakeAbsolutePath then refuses as not
    // absolute.
    return error ? QByteArray() : QByteArray::fromStdString(current.native());
}

} // namespace

QByteArray MakeAbsolutePath(const QByteArray& path, const QByteArray& currentDirectory)
{
    if (path.isEmpty())
        return {};
    QByteArray joined = path;
    if (!path.startsWith('/')) {
        const QByteArray base = currentDirectory.isEmpty() ? processDirectory() : currentDirectory;
        if (!base.startsWith('/'))
            return {};
        joined = base + '/' + path;
    }
    QList<QByteArray> parts;
    // Example: "a/./b/../c" against "/home" joins to "/home/a/./b/../c". Its parts reduce to home,
    // a, c, giving "/home/a/c". A lone "/.." leaves no parts and gives "/".
    for (const QByteArray& part : joined.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    QByteArray absolute;
    for (const QByteArray& part : parts)
        absolute += '/' + part;
    return absolute.isEmpty() ? QByteArray("/") : absolute;
}

bool IsRegularFile(const QByteArray& path)
{
    if (path.isEmpty() || path.contains('\0'))
        return false;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode);
}

QString DisplayName(const QByteArray& path)
{
    QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    // A control character would act rather than show (a newline breaks a tab's title in two): each
    // shows as its picture from the Control Pictures block.
    for (QChar& c : name) {
        if (c.unicode() < 0x20)
            c = QChar(char16_t(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7F)
            c = QChar(char16_t(0x2421));
    }
    return name;
}

} // namespace Lirvo
