#pragma once

#include <QByteArray>
#include <QUrl>

namespace Lirvo {

// The local file a file URL names, as the bytes of its path. The path is percent-decoded to bytes,
// not to text: "%E9" stays the one byte a Latin-1 name holds, where QUrl::toLocalFile would make it a
// replacement character. Empty unless the URL is a valid file URL whose host is empty or
// "localhost" (a file on another machine is no local file) and whose decoded path is absolute and
// holds no NUL (open() would read it only up to the NUL, another file).
QByteArray LocalFilePath(const QUrl& url);

} // namespace Lirvo
