/*
 * Builds the XDG configuration paths from the environment. It falls back to the password database
 * when $HOME is unset or relative, and only absolute values are accepted.
 */
#include "settings/SettingsPaths.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace lirvo {

namespace {

std::string HomePath()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    // No usable $HOME (a service or a stripped environment): the account's own home folder.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when there is no fixed limit; 16384 bytes is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    throw Lirvo::SystemError(ENOENT, "no home folder");
}

} // namespace

std::string GetConfigHomePath()
{
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    if (configured != nullptr && configured[0] == '/')
        return configured;
    std::string home = HomePath();
    // home is never empty here, as both sources must start with '/'. A home of "/" gives
    // "/.config", not "//.config".
    if (home.back() != '/')
        home += '/';
    return home + ".config";
}

std::string GetSettingsFilePath()
{
    return GetConfigHomePath() + "/Lirvo/settings.json";
}

} // namespace lirvo
