#pragma once

#include <QPalette>

namespace Lirvo {

// The program's own light and dark palettes, for the Fusion style. Every colour role is set in every
// colour group, so nothing falls back to the desktop's colours; disabled text is dimmed but readable.
QPalette LightPalette();
QPalette DarkPalette();

} // namespace Lirvo
