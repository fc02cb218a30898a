#pragma once

#include "render/RenderRequest.h"

#include <cstdint>
#include <functional>

namespace Lirvo {

class RenderViewState;

// Finds the pages of the layout's last pass that meet the scroller's viewport (edges touching count)
// and plans a render pass: the visible pages top to bottom, then for each distance j = 1..2 x columns
// the page j below and the page j above the visible range. The keep range reaches three pages further
// on each side, clamped to the document. Without a visible page the first page below the viewport's
// top stands in for it, or page 0. UI thread.
RenderPlan BuildRenderPlan(const RenderViewState& view, int32_t pageCount);

// `range` with its keep range narrowed so that the bitmaps its pages want fit `room` bytes: the visible
// pages always stay; beyond them pages join nearest first, the one after the visible pages before the
// one before them, and each side stops at the first page that does not fit. `wantedBytes(page)` is
// the size of the bitmap the page wants (0 for none). Large bitmaps at a high zoom would otherwise
// keep more in memory than the bitmap cache's budget allows.
RenderPlanRange FitKeepRange(const RenderPlanRange& range, const std::function<int64_t(int32_t)>& wantedBytes,
                             int64_t room);

} // namespace Lirvo
