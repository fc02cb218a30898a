#pragma once

#include "render/RenderRequest.h"

#include <cstdint>

namespace Lirvo {

class RenderViewState;

// Finds the pages of the layout's last pass that meet the scroller's viewport (edges touching count)
// and plans a render pass: the visible pages top to bottom, then for each distance j = 1..2 x columns
// the page j below and the page j above the visible range. The keep range reaches three pages further
// on each side, clamped to the document. Without a visible page the first page below the viewport's
// top stands in for it, or page 0. UI thread.
RenderPlan BuildRenderPlan(const RenderViewState& view, int32_t pageCount);

} // namespace Lirvo
