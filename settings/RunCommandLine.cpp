#include "settings/RunCommandLine.h"

#include "settings/ReadFileBytes.h"
#include "settings/SettingsManager.h"
#include "settings/WriteFileAtomic.h"

#include <string_view>

namespace Lirvo {

namespace {

struct Command {
    std::string_view option;
    int32_t (*handler)(std::span<const char* const>);
};

constexpr Command Commands[] = {
    {"--export-settings", &ExportSettingsCommand},
    {"--import-settings", &ImportSettingsCommand},
};

// The one path argument, or null when there is none, more than one, or an empty one.
const char* SinglePath(std::span<const char* const> arguments)
{
    if (arguments.size() != 1 || arguments[0] == nullptr || arguments[0][0] == '\0')
        return nullptr;
    return arguments[0];
}

} // namespace

std::optional<int32_t> RunCommandLine(int argc, const char* const* argv)
{
    if (argc < 2 || argv == nullptr || argv[1] == nullptr)
        return std::nullopt;
    const std::string_view first(argv[1]);
    for (const Command& command : Commands) {
        if (first != command.option)
            continue;
        try {
            return command.handler(std::span<const char* const>(argv + 2, static_cast<std::size_t>(argc - 2)));
        } catch (...) {
            return 1;
        }
    }
    return std::nullopt;
}

int32_t ExportSettingsCommand(std::span<const char* const> arguments)
{
    const char* path = SinglePath(arguments);
    if (path == nullptr)
        return 1;
    SettingsManager& settings = SettingsManager::Instance();
    lirvo::WriteFileAtomic(path, settings.ExportJson().toUtf8());
    return 0;
}

int32_t ImportSettingsCommand(std::span<const char* const> arguments)
{
    const char* path = SinglePath(arguments);
    if (path == nullptr)
        return 1;
    // The file is read before the settings, so an import that cannot read it never touches them.
    const std::optional<QByteArray> bytes = lirvo::ReadFileBytes(path);
    if (!bytes)
        return 1;
    SettingsManager& settings = SettingsManager::Instance();
    return settings.ImportJson(QString::fromUtf8(*bytes)) ? 0 : 1;
}

} // namespace Lirvo
