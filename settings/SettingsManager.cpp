/*
 * Holds the process's theme and backdrop in memory, read once from a store chosen by whether the
 * process has a package identity. The setters change memory first and then write one key, ignoring
 * store failures. ImportJson checks the whole document into pending values, writes both keys in
 * one SetMany and only then updates memory. ExportJson builds the same shape that ImportJson
 * accepts.
 */
#include "settings/SettingsManager.h"

#include "settings/FileSettingsStore.h"
#include "settings/PackagedSettingsStore.h"
#include "settings/SettingsPaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace Lirvo {

namespace {

const QString AppThemeKey = QStringLiteral("AppTheme");
const QString TransparencyKey = QStringLiteral("Transparency");

// False when the member is present but is not a string holding a recognised name; an absent member
// leaves the value unchanged.
template <typename Value>
bool ReadNamedMember(const QJsonObject& object, const QString& key, Value& value,
                     std::optional<Value> (*parse)(QStringView))
{
    // An absent member keeps the current value, so {"schemaVersion":1} alone is a valid import
    // that rewrites both keys with their present values.
    if (!object.contains(key))
        return true;
    const QJsonValue member = object.value(key);
    if (!member.isString())
        return false;
    const std::optional<Value> parsed = parse(member.toString());
    if (!parsed)
        return false;
    value = *parsed;
    return true;
}

} // namespace

SettingsManager& SettingsManager::Instance()
{
    // The probe runs at its default path, and its result fixes the store type for the life of the
    // process.
    static SettingsManager instance(CreateStore(lirvo::PackagedSettingsStore::HasPackageIdentity()));
    return instance;
}

std::unique_ptr<lirvo::ISettingsStore> SettingsManager::CreateStore(bool hasPackageIdentity)
{
    if (hasPackageIdentity)
        return std::make_unique<lirvo::PackagedSettingsStore>();
    auto store = std::make_unique<lirvo::FileSettingsStore>(lirvo::GetSettingsFilePath());
    // Loaded here, before the constructor's Get calls reach the store.
    store->Load();
    return store;
}

SettingsManager::SettingsManager(std::unique_ptr<lirvo::ISettingsStore> store)
    : store(std::move(store))
{
    if (const std::optional<QString> text = this->store->Get(AppThemeKey)) {
        // A stored text that fails to parse keeps the member's default; for example "mica", in the
        // wrong case, leaves Transparency::None.
        if (const std::optional<AppTheme> theme = ParseAppTheme(*text))
            appTheme = *theme;
    }
    if (const std::optional<QString> text = this->store->Get(TransparencyKey)) {
        if (const std::optional<Transparency> value = ParseTransparency(*text))
            transparency = *value;
    }
}

void SettingsManager::SetAppTheme(AppTheme theme)
{
    appTheme = theme;
    try {
        // The temporary name lives until Set returns, which the views inside SettingsEntry need.
        store->Set(AppThemeKey, AppThemeName(theme));
    } catch (...) {
        // The choice holds for this run; the store catches up at its next successful write.
    }
}

void SettingsManager::SetTransparency(Transparency value)
{
    transparency = value;
    try {
        store->Set(TransparencyKey, TransparencyName(value));
    } catch (...) {
        // As in SetAppTheme.
    }
}

QString SettingsManager::ExportJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("schemaVersion"), 1.0);
    object.insert(AppThemeKey, AppThemeName(appTheme));
    object.insert(TransparencyKey, TransparencyName(transparency));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool SettingsManager::ImportJson(const QString& text)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();

    const QJsonValue version = object.value(QStringLiteral("schemaVersion"));
    // Any JSON number counts as a double, so 1 and 1.0 pass while 2 or 1.5 fail.
    if (!version.isDouble() || version.toDouble() != 1.0)
        return false; // missing, a string such as "1", or another number

    // The pending copies start from the current values so that absent members keep them. Memory
    // changes only after WriteToStore returns, so a raising store leaves appTheme and transparency
    // as they were.
    AppTheme pendingTheme = appTheme;
    Transparency pendingTransparency = transparency;
    if (!ReadNamedMember(object, AppThemeKey, pendingTheme, &ParseAppTheme)
        || !ReadNamedMember(object, TransparencyKey, pendingTransparency, &ParseTransparency))
        return false;

    WriteToStore(pendingTheme, pendingTransparency);
    appTheme = pendingTheme;
    transparency = pendingTransparency;
    return true;
}

void SettingsManager::WriteToStore(AppTheme theme, Transparency value)
{
    // The names are held in locals because SettingsEntry holds views; temporaries would end before
    // SetMany reads them.
    const QString themeName = AppThemeName(theme);
    const QString transparencyName = TransparencyName(value);
    const lirvo::SettingsEntry entries[] = {{AppThemeKey, themeName}, {TransparencyKey, transparencyName}};
    store->SetMany(entries);
}

} // namespace Lirvo
