#pragma once

#include "render/ScaleLevel.h"

#include <cstdint>

namespace Lirvo {

class PdfTabInfo;
class RenderViewState;

// The level at which page `index` of `tab` is wanted: 1.25 times the density it is shown at (points to
// DIP at 4/3, the tab's applied zoom, the display's rasterization scale), fitted into the page's slot in
// the layout less a 2-DIP margin, then limited by FindFittingScaleLevel. 0 (not rendered) unless the tab
// is shown, its rotation is the one the layout was built with, and the page has a record and a slot.
// Reads the layout's last rectangles; never asks for a new layout pass. UI thread.
ScaleLevel ComputePageScaleLevel(const RenderViewState& view, const PdfTabInfo& tab, int32_t index);

} // namespace Lirvo
