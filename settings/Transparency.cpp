/*
 * Maps Transparency to and from its stored names; parsing tries each enumerator's name, so both
 * directions stay in step.
 */
#include "settings/Transparency.h"

namespace Lirvo {

QString TransparencyName(Transparency transparency)
{
    switch (transparency) {
    case Transparency::Mica:
        return QStringLiteral("Mica");
    case Transparency::MicaAlt:
        return QStringLiteral("MicaAlt");
    // An out-of-range value such as 7 is named "None" and parses back as Transparency::None.
    default:
        return QStringLiteral("None");
    }
}

std::optional<Transparency> ParseTransparency(QStringView text)
{
    for (Transparency value : {Transparency::None, Transparency::Mica, Transparency::MicaAlt}) {
        if (text == TransparencyName(value))
            return value;
    }
    return std::nullopt;
}

} // namespace Lirvo
