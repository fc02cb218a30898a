#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace LirvoTest {

// The environment a settings command of the real `lirvo` runs in during tests: home and
// configuration folders under `root`, no display, and a Qt platform that would fail loudly if the
// command tried to start a user interface.
inline std::map<std::string, std::optional<std::string>> SettingsCommandEnvironment(const std::filesystem::path& root)
{
    return {
        {"HOME", (root / "home").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"QT_QPA_PLATFORM", "no-such-platform"},
        {"QT_PLUGIN_PATH", (root / "no-plugins").string()},
    };
}

} // namespace LirvoTest
