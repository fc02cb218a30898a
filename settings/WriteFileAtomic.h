#pragma once

#include <QByteArray>

#include <string>

namespace lirvo {

// Replaces the file at path (native encoding) with bytes so that readers see either the old file
// or the whole new one: the missing parent folders are created, the bytes go to path + ".tmp",
// which is held under an exclusive lock while it is truncated, written, synced and renamed over
// path, and then the folder is synced. Concurrent writers (other processes too) take turns on the
// lock. Raises Lirvo::SystemError with the errno; the target is then untouched and the ".tmp" file
// may remain (the next write reuses it).
void WriteFileAtomic(const std::string& path, const QByteArray& bytes);

} // namespace lirvo
