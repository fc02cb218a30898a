#pragma once

#include <QString>
#include <QStringList>

namespace Lirvo {

// What the start asked to open. A first argument that is a file:// URI (the desktop entry's
// "Exec=lirvo %U") is a file activation: `activationFile` is its local file (possibly empty when the
// URI names no local file), opened without the ".pdf" test, and the command line is not consulted
// further. Otherwise a non-empty first argument, made absolute, is `pendingPath`.
struct Activation {
    bool isFileActivation = false;
    QString activationFile;
    QString pendingPath;
};

// `arguments` as argv: the program first. `currentDirectory` defaults to the process's.
Activation ReadActivation(const QStringList& arguments, const QString& currentDirectory = {});

// Absolute against `currentDirectory` with "." and ".." resolved lexically (symbolic links are not
// resolved, ".." above the root stays at the root, repeated separators collapse). Empty when the path
// is empty or no absolute current directory is known.
QString MakeAbsolutePath(const QString& path, const QString& currentDirectory = {});

// The file type test: the name's extension, from its last dot, is ".pdf" in any case.
bool HasPdfExtension(const QString& path);

// True only for a regular file (after following symbolic links). A FIFO, device, socket or folder
// named *.pdf must never be opened: reading it could block the UI thread.
bool IsRegularFile(const QString& path);

} // namespace Lirvo
