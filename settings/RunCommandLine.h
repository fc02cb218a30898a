#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace Lirvo {

// Runs a settings command when the first argument after the program name is exactly
// "--export-settings" or "--import-settings" (whole argument, case-sensitive) and returns its exit
// code, 0 or 1; any exception in a command gives 1. Nothing is printed. No value: not a settings
// command, the user interface is to start. Needs no Qt application object, display or platform plugin.
std::optional<int32_t> RunCommandLine(int argc, const char* const* argv);

// The commands, given the arguments after the option. Exactly one non-empty path is accepted.
// They may raise; RunCommandLine turns that into 1.
int32_t ExportSettingsCommand(std::span<const char* const> arguments);
int32_t ImportSettingsCommand(std::span<const char* const> arguments);

} // namespace Lirvo
