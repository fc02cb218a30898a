#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace Lirvo {

// What names one file whatever path leads to it (a symbolic link, "..", a hard link): its device and
// inode. Header only, so render/ may keep it without the platform layer's widgets.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` (the file system's bytes) names, after following symbolic links;
// none when it names none.
inline std::optional<FileIdentity> IdentifyFile(const QByteArray& path)
{
    struct stat info {};
    if (path.isEmpty() || path.contains('\0') || ::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

} // namespace Lirvo
