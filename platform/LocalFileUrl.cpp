#include "platform/LocalFileUrl.h"

namespace Lirvo {

QByteArray LocalFilePath(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    // Fully encoded, the path is ASCII and keeps every byte that is not UTF-8 as an escape.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return path.startsWith('/') && !path.contains('\0') ? path : QByteArray();
}

} // namespace Lirvo
