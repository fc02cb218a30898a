// The settings import on any bytes, as `lirvo --import-settings FILE` hands FILE to
// SettingsManager::ImportJson, over a settings file in a temporary folder (never the user's). A
// refused import changes nothing; an accepted one stores exactly what the manager then holds.
#include "Require.h"
#include "settings/FileSettingsStore.h"
#include "settings/SettingsManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using Lirvo::AppTheme;
using Lirvo::SettingsManager;
using Lirvo::Transparency;
using lirvo::FileSettingsStore;
using LirvoFuzz::Require;

namespace {

// One folder for the whole run, removed when the process exits.
const std::string& SettingsFilePath()
{
    static const QTemporaryDir folder;
    Require(folder.isValid(), "a temporary folder");
    static const std::string path = QFile::encodeName(folder.filePath(QStringLiteral("settings.json"))).toStdString();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = SettingsFilePath();
    SettingsManager settings(std::make_unique<FileSettingsStore>(path));
    if (!settings.ImportJson(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)))) {
        Require(settings.appTheme == AppTheme::Default && settings.transparency == Transparency::None,
                "a refused import changes nothing");
        return 0;
    }
    auto stored = std::make_unique<FileSettingsStore>(path);
    stored->Load();
    const SettingsManager reread(std::move(stored));
    Require(reread.appTheme == settings.appTheme && reread.transparency == settings.transparency,
            "an accepted import is stored as the manager holds it");
    return 0;
}
