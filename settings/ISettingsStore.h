#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace lirvo {

// String values by string key. Failures are raised as Lirvo::SystemError, never returned.
// Used on one thread only (the UI thread, or the only thread of a settings command).
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual std::optional<QString> Get(QStringView key) = 0; // no value when the key is absent
    virtual void Set(QStringView key, QStringView value) = 0;

protected:
    ISettingsStore() = default;
    ISettingsStore(const ISettingsStore&) = delete;
    ISettingsStore& operator=(const ISettingsStore&) = delete;
};

} // namespace lirvo
