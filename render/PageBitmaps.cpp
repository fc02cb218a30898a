/*
 * Moves page bitmaps in and out of a tab's page records. Pages outside a kept range lose their
 * bitmaps, and Failed pages there return to NotRendered. Pages in the keep range that lack a
 * bitmap take one from the cache. Every bitmap passes through ApplyPageBitmap, which stores it
 * only if it is still wanted.
 */
#include "render/PageBitmaps.h"

#include "render/BitmapCache.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderViewState.h"
#include "render/Rotation.h"

#include <algorithm>
#include <utility>

namespace Lirvo {

void ReleasePageBitmaps(RenderViewState& view, PdfTabInfo& tab, int32_t from, int32_t to)
{
    const bool shown = view.IsShownTab(tab);
    for (size_t i = 0; i < tab.pages.size(); ++i) {
        // Widened to 64 bits for the range test. With from 0 and to -1, no index is both >= 0 and
        // <= -1, so every page is released.
        const int64_t index = int64_t(i);
        if (index >= from && index <= to)
            continue;
        PageRecord& page = tab.pages[i];
        if (page.hasBitmap) {
            page.bitmap.reset();
            page.hasBitmap = false;
        } else if (page.state != PageRenderState::Failed) {
            continue; // NotRendered, or Rendering without a bitmap
        }
        // Reached both by a page that had a bitmap and by a Failed page without one.
        page.state = PageRenderState::NotRendered;
        page.bitmapScaleLevel = 0;
        if (shown)
            view.RefreshPageElement(int32_t(i));
    }
}

void FillPagesFromCache(RenderViewState& view, BitmapCache& cache, PdfTabInfo& tab)
{
    // Clamped to the pages that exist: with 10 pages and keepTo 15, `to` is 9. With no pages, `to`
    // is -1 and the loop does not run.
    const int64_t from = std::max(tab.keepFrom, 0);
    const int64_t to = std::min<int64_t>(tab.keepTo, int64_t(tab.pages.size()) - 1);
    const int32_t rotation = NormalizeRotation(tab.rotation);
    for (int64_t i = from; i <= to; ++i) {
        const int32_t index = int32_t(i);
        const ScaleLevel level = ComputePageScaleLevel(view, tab, index);
        if (level == 0)
            continue;
        if (tab.pages[size_t(index)].hasBitmap)
            continue;
        // The key includes the normalized rotation and the level, so a bitmap at another rotation
        // or level is not taken.
        if (DisplayBitmap cached = cache.Lookup({tab.documentId, index, rotation, level}))
            ApplyPageBitmap(view, tab, index, std::move(cached), level);
    }
}

bool ApplyPageBitmap(RenderViewState& view, PdfTabInfo& tab, int32_t index, DisplayBitmap bitmap, ScaleLevel level)
{
    if (view.IsClosing() || level < 1 || !bitmap)
        return false;
    // Recomputed here, so a bitmap made for a scale the page no longer wants is refused.
    if (level != ComputePageScaleLevel(view, tab, index))
        return false;
    if (index < 0 || size_t(index) >= tab.pages.size())
        return false;
    if (!view.IsShownTab(tab))
        return false;

    PageRecord& page = tab.pages[size_t(index)];
    page.bitmap = std::move(bitmap);
    page.hasBitmap = true;
    page.state = PageRenderState::Rendered;
    page.bitmapScaleLevel = level;
    page.bitmapGeneration = tab.generation.load();
    view.RefreshPageElement(index);
    return true;
}

} // namespace Lirvo
