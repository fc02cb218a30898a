#include "viewer/Activation.h"

#include "platform/FilePaths.h"
#include "platform/LocalFileUrl.h"

#include <QUrl>

namespace Lirvo {

namespace {

bool isFileUri(const QByteArray& argument)
{
    return argument.left(5).compare("file:", Qt::CaseInsensitive) == 0;
}

QByteArray localFileOfUri(const QByteArray& argument)
{
    // A URI is ASCII. Bytes beyond it (a name passed unescaped) are escaped first, so they reach the
    // path as they are instead of being read as UTF-8.
    QByteArray escaped;
    for (const char byte : argument) {
        if (static_cast<unsigned char>(byte) < 0x80)
            escaped += byte;
        else
            escaped += '%' + QByteArray::number(static_cast<unsigned char>(byte), 16).toUpper();
    }
    return LocalFilePath(QUrl(QString::fromLatin1(escaped), QUrl::StrictMode));
}

} // namespace

Activation ReadActivation(const QByteArrayList& arguments, const QByteArray& currentDirectory)
{
    Activation activation;
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return activation;
    const QByteArray& first = arguments.at(1);
    if (isFileUri(first)) {
        activation.isFileActivation = true;
        activation.activationFile = localFileOfUri(first);
        return activation;
    }
    activation.pendingPath = MakeAbsolutePath(first, currentDirectory);
    return activation;
}

bool HasPdfExtension(const QByteArray& path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return false;
    return name.mid(dot).compare(".pdf", Qt::CaseInsensitive) == 0;
}

} // namespace Lirvo
