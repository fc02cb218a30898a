#include "settings/WriteFileAtomic.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Lirvo::SystemError;

namespace lirvo {

namespace {

struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void Raise(int code, const char* operation, const std::string& path)
{
    throw SystemError(code, std::string(operation) + ": " + path + ": " + std::strerror(code));
}

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CreateDirectories(const std::string& folder)
{
    if (IsDirectory(folder))
        return;
    std::string prefix;
    std::size_t start = 0;
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        prefix = folder.substr(0, end);
        start = end + 1;
        if (prefix.empty() || prefix.back() == '/')
            continue; // the root, or a doubled separator
        if (::mkdir(prefix.c_str(), 0777) == 0)
            continue;
        const int error = errno;
        if (error != EEXIST)
            Raise(error, "create_directories", folder);
        if (!IsDirectory(prefix))
            Raise(ENOTDIR, "create_directories", folder);
    }
}

// Opens and locks the temporary file. Another writer may have renamed the file we opened into place
// while we waited for its lock; writing to it then would write into the live file, so we reopen
// until the locked file is still the one the temporary name refers to.
int OpenLockedTemporary(const std::string& temporary)
{
    for (;;) {
        // No O_TRUNC: truncating before holding the lock would cut another writer's file.
        // O_NONBLOCK: a FIFO in the way fails at once instead of waiting for a reader.
        FdCloser file{::open(temporary.c_str(),
            O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666)};
        if (file.fd < 0)
            Raise(errno, "open", temporary);
        while (::flock(file.fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                Raise(errno, "lock", temporary);
        }
        struct stat held {};
        if (::fstat(file.fd, &held) != 0)
            Raise(errno, "stat", temporary);
        if (!S_ISREG(held.st_mode))
            Raise(EINVAL, "open", temporary);
        struct stat named {};
        if (::lstat(temporary.c_str(), &named) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino) {
            const int fd = file.fd;
            file.fd = -1;
            return fd;
        }
    }
}

void WriteAll(int fd, const QByteArray& bytes, const std::string& temporary)
{
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Raise(errno, "write", temporary);
        }
        if (written == 0)
            Raise(EIO, "write", temporary);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void SyncFolder(const std::string& folder)
{
    FdCloser directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (directory.fd < 0)
        Raise(errno, "open", folder);
    // Some file systems cannot sync a folder; the rename has happened and the file is complete.
    if (::fsync(directory.fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        Raise(errno, "fsync", folder);
}

} // namespace

void WriteFileAtomic(const std::string& path, const QByteArray& bytes)
{
    if (path.empty())
        Raise(ENOENT, "open", path);
    const std::size_t slash = path.rfind('/');
    std::string folder = ".";
    if (slash != std::string::npos) {
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        CreateDirectories(folder);
    }

    const std::string temporary = path + ".tmp";
    FdCloser file{OpenLockedTemporary(temporary)};
    if (::ftruncate(file.fd, 0) != 0)
        Raise(errno, "truncate", temporary);
    WriteAll(file.fd, bytes, temporary);
    if (::fsync(file.fd) != 0)
        Raise(errno, "fsync", temporary);
    // Renamed while the lock is held, so a waiting writer sees that its file was taken and reopens.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        Raise(errno, "rename", path);
    SyncFolder(folder);
}

} // namespace lirvo
