#pragma once

#include "render/DisplayBitmap.h"
#include "render/ScaleLevel.h"

#include <cstdint>

namespace Lirvo {

class BitmapCache;
class PdfTabInfo;
class RenderViewState;

// Moving bitmaps in and out of a tab's page records. UI thread only; each refusal is a plain result.

// Releases the bitmaps of the pages outside from..to (a Rendered page becomes NotRendered at level 0)
// and clears failed marks there so those pages are tried again when they come back. A page rendering
// without a bitmap is left alone. (0, -1) releases every page. Refreshes elements only when the tab is
// shown.
void ReleasePageBitmaps(RenderViewState& view, PdfTabInfo& tab, int32_t from, int32_t to);

// Gives every page of the tab's last keep range that has no bitmap its cached bitmap at the wanted
// level. A page that has a bitmap keeps it, whatever its level.
void FillPagesFromCache(RenderViewState& view, BitmapCache& cache, PdfTabInfo& tab);

// Shows `bitmap` on page `index` when it is still wanted: the window is open, the level is >= 1 and
// is the page's wanted level, the page exists and the tab is shown. Stamps the tab's generation and
// refreshes the page's element. A null bitmap is refused. Returns whether it was applied.
bool ApplyPageBitmap(RenderViewState& view, PdfTabInfo& tab, int32_t index, DisplayBitmap bitmap, ScaleLevel level);

} // namespace Lirvo
