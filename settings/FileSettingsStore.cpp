/*
 * Keeps settings as a string map mirrored in a JSON file. Load reads the file once and moves aside
 * a file that does not parse. SetMany updates the map, then Save rewrites the whole file
 * atomically from it. Get reads only the map.
 */
#include "settings/FileSettingsStore.h"

#include "settings/ReadFileBytes.h"
#include "settings/WriteFileAtomic.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstdio>

namespace lirvo {

std::optional<FileSettingsStore::Values> FileSettingsStore::ParseValues(const QByteArray& bytes)
{
    // Decoding first turns malformed UTF-8 into replacement characters; the JSON parser would
    // otherwise reject the whole file and it would be moved aside.
    const QByteArray text = QString::fromUtf8(bytes).toUtf8();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Values parsed;
    const QJsonObject object = document.object();
    for (auto member = object.begin(); member != object.end(); ++member) {
        // Members that are not strings are skipped. This includes the numeric schemaVersion this
        // class writes, so the version is never read back.
        if (member.value().isString())
            parsed[member.key()] = member.value().toString();
    }
    return parsed;
}

QByteArray FileSettingsStore::SerializeValues(const Values& values)
{
    QJsonObject object;
    // Inserted before the map's entries, so a string stored under the same key replaces it.
    object.insert(QStringLiteral("schemaVersion"), 1.0);
    for (const auto& [key, value] : values)
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

FileSettingsStore::FileSettingsStore(std::string path)
    : path(std::move(path))
{
}

void FileSettingsStore::Load()
{
    const std::optional<QByteArray> bytes = ReadFileBytes(path);
    if (!bytes)
        return;
    std::optional<Values> parsed = ParseValues(*bytes);
    if (!parsed) {
        // A failed move leaves the file in place; the defaults apply either way.
        std::rename(path.c_str(), (path + ".bak").c_str());
        return;
    }
    // The parsed values are merged into the map rather than replacing it, so entries set before
    // Load survive unless the file holds the same key.
    for (auto& [key, value] : *parsed)
        values[key] = std::move(value);
}

std::optional<QString> FileSettingsStore::Get(QStringView key)
{
    // The map is keyed by QString, so the view is copied into one for the lookup.
    const auto found = values.find(key.toString());
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

void FileSettingsStore::SetMany(std::span<const SettingsEntry> entries)
{
    for (const SettingsEntry& entry : entries)
        values[entry.key.toString()] = entry.value.toString();
    // The file is written once, after every entry is applied, so a batch costs a single write.
    Save();
}

void FileSettingsStore::Save()
{
    WriteFileAtomic(path, SerializeValues(values));
}

} // namespace lirvo
