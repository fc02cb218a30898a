#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Lirvo {

// The window backdrop. Stored and exchanged only by its exact names.
enum class Transparency : int32_t {
    None = 0,
    Mica = 1,
    MicaAlt = 2,
};

// 1 "Mica", 2 "MicaAlt", any other value "None".
QString TransparencyName(Transparency transparency);

// Exact, case-sensitive comparison of the whole text; no trimming.
std::optional<Transparency> ParseTransparency(QStringView text);

} // namespace Lirvo
