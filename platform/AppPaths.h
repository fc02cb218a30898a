#pragma once

#include <QString>

namespace Lirvo {

// The folder of the running executable (the build and the install put "Assets" beside it). Uses
// the application object when one exists, else /proc/self/exe. Empty when neither is available.
QString ApplicationDirectory();

// "<ApplicationDirectory>/Assets/<name>", e.g. ApplicationAssetPath("logo.ico") for the window icon.
QString ApplicationAssetPath(const QString& name);

} // namespace Lirvo
