/*
 * Looks through the /proc descriptor links of a process for one that names the given file.
 */
#include "OpenFiles.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace LirvoTest {

bool HoldsOpen(pid_t pid, const QByteArray& path)
{
    // Resolved to an absolute path without symbolic links, the form the /proc links show; a file
    // that does not exist is never held.
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return false;
    const std::string target = resolved;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (!fds)
        return false;
    bool held = false;
    while (const dirent* entry = ::readdir(fds)) {
        char link[PATH_MAX];
        const ssize_t length = ::readlink((folder + '/' + entry->d_name).c_str(), link, sizeof link);
        if (length > 0 && std::string(link, size_t(length)) == target) {
            held = true;
            break;
        }
    }
    ::closedir(fds);
    return held;
}

} // namespace LirvoTest
