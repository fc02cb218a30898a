#pragma once

#include <QString>

namespace Lirvo {

// Absolute against `currentDirectory` with "." and ".." resolved lexically (symbolic links are not
// resolved, ".." above the root stays at the root, repeated separators collapse). Empty when the path
// is empty or no absolute current directory is known.
QString MakeAbsolutePath(const QString& path, const QString& currentDirectory = {});

// True only for a regular file (after following symbolic links). A FIFO, device, socket or folder
// named *.pdf must never be opened: reading it could block the UI thread.
bool IsRegularFile(const QString& path);

} // namespace Lirvo
