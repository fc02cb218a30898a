#pragma once

#include <string>

namespace lirvo {

// The XDG configuration home: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
// Native encoding. Raises Lirvo::SystemError when there is no home folder to build it from.
std::string GetConfigHomePath();

// <configuration home>/Lirvo/settings.json
std::string GetSettingsFilePath();

} // namespace lirvo
