#pragma once

#include <QByteArray>
#include <QString>

namespace Lirvo {

// A path is the file system's bytes from where it enters the program (argv, a file URI, a drop, a
// pick) to open(): Linux names are bytes, and Qt decodes them as UTF-8, turning every other byte into
// a replacement character for good. Only what is shown is decoded.

// Absolute against `currentDirectory` with "." and ".." resolved lexically (symbolic links are not
// resolved, ".." above the root stays at the root, repeated separators collapse). Empty when the path
// is empty or no absolute current directory is known.
QByteArray MakeAbsolutePath(const QByteArray& path, const QByteArray& currentDirectory = {});

// True only for a regular file (after following symbolic links). A FIFO, device, socket or folder
// named *.pdf must never be opened: reading it could block the UI thread. A path holding a NUL names
// no file: the system would read it only up to the NUL.
bool IsRegularFile(const QByteArray& path);

// The path's last name as text to show on one line: bytes that are not UTF-8 show as replacement
// characters, control characters (below 0x20, and DEL) as their pictures (U+2400 to U+241F, U+2421).
QString DisplayName(const QByteArray& path);

} // namespace Lirvo
