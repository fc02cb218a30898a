#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace Lirvo {

// What the start asked to open, as path bytes (see platform/FilePaths.h). A first argument that is a
// file:// URI (the desktop entry's "Exec=lirvo %U") is a file activation: `activationFile` is its
// local file (possibly empty when the URI names no local file), opened without the ".pdf" test, and
// the command line is not consulted further. Otherwise a non-empty first argument, made absolute, is
// `pendingPath`.
struct Activation {
    bool isFileActivation = false;
    QByteArray activationFile;
    QByteArray pendingPath;
};

// `arguments` as argv, untouched bytes: the program first. `currentDirectory` defaults to the
// process's.
Activation ReadActivation(const QByteArrayList& arguments, const QByteArray& currentDirectory = {});

// The file type test: the name's extension, from its last dot, is ".pdf" in any case.
bool HasPdfExtension(const QByteArray& path);

} // namespace Lirvo
