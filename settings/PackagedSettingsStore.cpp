/*
 * Keeps the settings as members of one JSON object in a file. Each Get reads and parses the whole
 * file again. SetMany reads the object, inserts the entries and replaces the file in one atomic
 * write, so members of any type that are not being set survive.
 */
#include "settings/PackagedSettingsStore.h"

#include "settings/ReadFileBytes.h"
#include "settings/SettingsPaths.h"
#include "settings/WriteFileAtomic.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace lirvo {

namespace {

QJsonObject ReadContainer(const std::string& path)
{
    const std::optional<QByteArray> bytes = ReadFileBytes(path);
    if (!bytes)
        return {};
    // A file that does not parse gives a null document, and object() on it is empty, so every key
    // then reads as absent.
    return QJsonDocument::fromJson(QString::fromUtf8(*bytes).toUtf8()).object();
}

} // namespace

PackagedSettingsStore::PackagedSettingsStore()
    : containerPath(GetConfigHomePath() + "/Lirvo/local-settings.json")
{
}

PackagedSettingsStore::PackagedSettingsStore(std::string containerPath)
    : containerPath(std::move(containerPath))
{
}

bool PackagedSettingsStore::HasPackageIdentity(const std::string& probePath)
{
    // Only existence is tested; the probe file is never opened or read.
    return ::access(probePath.c_str(), F_OK) == 0;
}

std::optional<QString> PackagedSettingsStore::Get(QStringView key)
{
    const QJsonValue value = ReadContainer(containerPath).value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

void PackagedSettingsStore::SetMany(std::span<const SettingsEntry> entries)
{
    // insert replaces an existing member, so a later duplicate key overwrites an earlier one
    // before the single write.
    QJsonObject container = ReadContainer(containerPath);
    for (const SettingsEntry& entry : entries)
        container.insert(entry.key, entry.value.toString());
    WriteFileAtomic(containerPath, QJsonDocument(container).toJson(QJsonDocument::Compact));
}

} // namespace lirvo
