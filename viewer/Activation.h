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

// The file type test: the name's extension, from its last dot, is ".pdf" in any case.
bool HasPdfExtension(const QString& path);

} // namespace Lirvo
