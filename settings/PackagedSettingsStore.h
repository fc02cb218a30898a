#pragma once

#include "settings/ISettingsStore.h"

#include <string>

namespace lirvo {

// The settings of a packaged (Flatpak) run: the app's own small typed key-value container, a JSON
// object in the sandbox's private configuration folder. Stateless: every call goes to the container.
// A value that is not a string, or a container that is missing or unreadable, reads as absent;
// Set and SetMany keep every other entry, whatever its type, and rewrite the container once.
class PackagedSettingsStore final : public ISettingsStore {
public:
    // The container file; by default <configuration home>/Lirvo/local-settings.json, which inside
    // the sandbox is the app's private folder.
    PackagedSettingsStore();
    explicit PackagedSettingsStore(std::string containerPath);

    // The package-identity probe: a Flatpak sandbox shows itself by this file.
    static bool HasPackageIdentity(const std::string& probePath = "/.flatpak-info");

    std::optional<QString> Get(QStringView key) override;
    void SetMany(std::span<const SettingsEntry> entries) override;

    const std::string& ContainerPath() const { return containerPath; }

private:
    const std::string containerPath;
};

} // namespace lirvo
