#pragma once

#include <QByteArray>
#include <QString>

namespace Lirvo {

// The bytes of the existing path that Qt decoded into `path`. Qt's widgets hand file names around
// as text, and a name that is not UTF-8 comes out with replacement characters in place of its bytes,
// so encoding the text again names no file. Name by name, the text's own encoding is taken where it
// exists, else the one entry of the folder whose decoded name equals the text. Empty when `path` is
// not absolute, or a name matches no entry or several (bytes that read alike cannot be told apart).
QByteArray FindPathBytes(const QString& path);

} // namespace Lirvo
