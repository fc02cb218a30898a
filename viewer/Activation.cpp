#include "viewer/Activation.h"

#include "platform/FilePaths.h"

#include <QUrl>

namespace Lirvo {

namespace {

bool isFileUri(const QString& argument)
{
    return argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QString localFileOfUri(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {}; // a file on another machine is no local file
    const QString path = url.path(QUrl::FullyDecoded);
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}

} // namespace

Activation ReadActivation(const QStringList& arguments, const QString& currentDirectory)
{
    Activation activation;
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
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return name.mid(dot).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0;
}

} // namespace Lirvo
