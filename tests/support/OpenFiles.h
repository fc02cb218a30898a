#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace LirvoTest {

// Whether process `pid` holds a descriptor on the file at `path` (MuPDF keeps an open document's file
// open). Compared as the file system's bytes, so names that are not UTF-8 are told apart.
bool HoldsOpen(pid_t pid, const QByteArray& path);

} // namespace LirvoTest
