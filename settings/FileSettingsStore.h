#pragma once

#include "settings/ISettingsStore.h"

#include <QByteArray>

#include <map>
#include <string>

namespace lirvo {

// The settings of a process without package identity: every string member of the JSON object in
// the settings file. Read once by Load; every Set or SetMany rewrites the whole file from the map,
// once, so members written meanwhile by another process are overwritten. Members that are not
// strings are dropped at the next save; "schemaVersion" is written as the number 1 unless the map
// holds a string under it.
class FileSettingsStore final : public ISettingsStore {
public:
    using Values = std::map<QString, QString>; // QString orders by UTF-16 code units

    // The string members of the JSON object in a settings file's bytes (as ReadFileBytes gives
    // them); no value when the bytes hold no JSON object. Pure: Load's reading without the file.
    static std::optional<Values> ParseValues(const QByteArray& bytes);
    // The bytes Save writes for these values. Pure.
    static QByteArray SerializeValues(const Values& values);

    explicit FileSettingsStore(std::string path); // native encoding; the map starts empty

    // Fills the map from the file. A missing or unreadable file leaves it empty; a file that does
    // not hold a JSON object is moved to path + ".bak" (replacing an older one). Never writes the file.
    void Load();

    std::optional<QString> Get(QStringView key) override;
    // The map keeps the new values also when the save raises.
    void SetMany(std::span<const SettingsEntry> entries) override;
    void Save();

    const std::string& Path() const { return path; }

private:
    const std::string path;
    Values values;
};

} // namespace lirvo
