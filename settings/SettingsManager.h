#pragma once

#include "settings/AppTheme.h"
#include "settings/ISettingsStore.h"
#include "settings/Transparency.h"

#include <QString>

#include <memory>

namespace Lirvo {

// The process's theme and backdrop. One object per process (Instance), which reads its store once
// when it is created; the store is never read again, and every change is written at once. Used on
// the UI thread, or on the only thread of a settings command; no lock guards it.
class SettingsManager {
public:
    // Created on the first call (thread-safe); a creation that raises leaves no object, and the next
    // call tries again. Destroyed at process exit, writing nothing.
    static SettingsManager& Instance();

    // The store of this process: the package's container when it runs with a package identity,
    // else the settings file, loaded.
    static std::unique_ptr<lirvo::ISettingsStore> CreateStore(bool hasPackageIdentity);

    // Reads "AppTheme" and "Transparency" from the store; unrecognised texts leave the defaults
    // and are not written back.
    explicit SettingsManager(std::unique_ptr<lirvo::ISettingsStore> store);

    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // Memory first, then the store; a failing store is ignored (memory and store then disagree
    // until the next successful write of that key).
    void SetAppTheme(AppTheme theme);
    void SetTransparency(Transparency transparency);

    // {"schemaVersion":1,"AppTheme":…,"Transparency":…}; the store is not touched.
    QString ExportJson() const;
    // Accepts only a JSON object with "schemaVersion" the number 1 and, where present, known names
    // for "AppTheme" and "Transparency". Nothing changes unless every check passes; then both keys
    // are written to the store in one write (store failures raised) and memory follows.
    bool ImportJson(const QString& text);
    // Both keys in one write of the store, so a stopped import leaves the old pair or the new one.
    void WriteToStore(AppTheme theme, Transparency transparency);

    AppTheme appTheme = AppTheme::Default;
    Transparency transparency = Transparency::None;

private:
    std::unique_ptr<lirvo::ISettingsStore> store;
};

} // namespace Lirvo
