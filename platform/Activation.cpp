/*
 * Turns the program's arguments into an Activation, and supplies the two file tests used before
 * opening a path. A first argument that starts with "file:" is parsed as a strict URI, and only a
 * local absolute path is kept. Any other first argument is made absolute against the current
 * directory, purely as text. IsRegularFile asks the file system through stat.
 */
#include "platform/Activation.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

namespace Lirvo {

namespace {

bool isFileUri(const QString& argument)
{
    return argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QString localFileOfUri(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    // A malformed or non-file URL yields an empty string, which becomes an empty activationFile.
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {}; // a file on another machine is no local file
    const QString path = url.path(QUrl::FullyDecoded);
    // A relative URI path such as the "notes.pdf" of "file:notes.pdf" is refused.
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}

} // namespace

QString MakeAbsolutePath(const QString& path, const QString& currentDirectory)
{
    if (path.isEmpty())
        return {};
    QString joined = path;
    if (!path.startsWith(QLatin1Char('/'))) {
        // An empty currentDirectory falls back to the process's own; a base that is not absolute
        // makes the result empty.
        const QString base = currentDirectory.isEmpty() ? QDir::currentPath() : currentDirectory;
        if (!base.startsWith(QLatin1Char('/')))
            return {};
        joined = base + QLatin1Char('/') + path;
    }
    QStringList parts;
    // Skipping empty parts collapses "//". For example, "/a/./b/../c" gives the parts a and c, so
    // the result is "/a/c"; "/.." pops nothing and gives "/".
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

Activation ReadActivation(const QStringList& arguments, const QString& currentDirectory)
{
    Activation activation;
    // arguments[0] is the program, so a missing or empty first argument returns every field at its
    // default.
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return activation;
    const QString& first = arguments.at(1);
    if (isFileUri(first)) {
        activation.isFileActivation = true;
        activation.activationFile = localFileOfUri(first);
        return activation;
    }
    activation.pendingPath = MakeAbsolutePath(first, currentDirectory);
    return activation;
}

bool HasPdfExtension(const QString& path)
{
    // With no slash, lastIndexOf gives -1 and mid(0) takes the whole path. "a.PDF" passes;
    // "a.pdf.txt" does not.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return name.mid(dot).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0;
}

bool IsRegularFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat info {};
    // stat follows symbolic links; encodeName gives the bytes the file system expects.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode);
}

} // namespace Lirvo
