#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace lirvo {

// Views, so the texts must outlive the call that takes them.
struct SettingsEntry {
    QStringView key;
    QStringView value;
};

// String values by string key. Failures are raised as Lirvo::SystemError, never returned.
// Used on one thread only (the UI thread, or the only thread of a settings command).
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual std::optional<QString> Get(QStringView key) = 0; // no value when the key is absent

    // All entries in one write, so that a process stopped at any moment leaves every one of them
    // stored or none; a later entry wins over an earlier one with the same key.
    virtual void SetMany(std::span<const SettingsEntry> entries) = 0;
    void Set(QStringView key, QStringView value)
    {
        const SettingsEntry entry{key, value};
        SetMany(std::span(&entry, 1));
    }

protected:
    ISettingsStore() = default;
    ISettingsStore(const ISettingsStore&) = delete;
    ISettingsStore& operator=(const ISettingsStore&) = delete;
};

} // namespace lirvo
