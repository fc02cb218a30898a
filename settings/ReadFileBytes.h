#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>

namespace lirvo {

// Reading stops with no value beyond this size: the files read here are a few hundred bytes.
inline constexpr std::size_t MaxReadFileBytes = 16 * 1024 * 1024;

// Reads a whole regular file (path in native encoding) without locking it. No value when it cannot
// be opened or read, is not a regular file (a FIFO, a device, a folder would never end or never
// start) or is larger than MaxReadFileBytes. A leading UTF-8 byte-order mark is dropped.
std::optional<QByteArray> ReadFileBytes(const std::string& path);

} // namespace lirvo
