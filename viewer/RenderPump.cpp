/*
 * Renders the shown tab's pages into bitmaps, one page at a time, in coroutines spawned on the
 * given scope. RenderPagesAsync starts a single RunPasses loop, or, while one runs, asks it for
 * one more pass. Each pass fixes the tab's generation and rotation, builds a render plan, narrows
 * the kept pages to what the bitmap cache has room for, protects those in the cache, and then
 * reuses or renders each planned page. A change of generation, rotation or scale level ends the
 * pass, and the loop goes on while passes are requested.
 */
#include "viewer/RenderPump.h"

#include "platform/CoroutineScope.h"
#include "render/BitmapCache.h"
#include "render/BitmapCacheKey.h"
#include "render/PageBitmaps.h"
#include "render/PageImagePool.h"
#include "render/PageRenderer.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"
#include "render/RenderPlan.h"
#include "render/RenderStatsScope.h"
#include "render/RenderViewState.h"
#include "render/Rotation.h"
#include "viewer/PageRenderInBackground.h"

namespace Lirvo {

// Every render of this pump draws into an image taken from the cache's image pool, which is
// captured once, here.
RenderPump::RenderPump(RenderViewState& view, BitmapCache& cache, CoroutineScope& scope, ShownTabFunction shownTab,
                       BaseContextFunction baseContext)
    : view(view), bitmapCache(cache), scope(scope), shownTab(std::move(shownTab)),
      baseContext(std::move(baseContext)),
      render([pool = cache.imagePool()](MuPdfClone clone, fz_document* document, int32_t index,
                                        const fz_rect& bounds, ScaleLevel level, int32_t rotation, fz_cookie* cookie) {
          return RenderPageIntoPooledImage(std::move(clone), document, index, bounds, level, rotation, cookie, *pool);
      })
{
}

void RenderPump::RenderPagesAsync()
{
    if (view.IsClosing())
        return;
    // The running loop sees this flag before each page and at the end of its pass, so only one
    // loop runs, and any number of calls made meanwhile fold into one more pass.
    if (isRenderPumpRunning) {
        isRerenderRequested = true;
        return;
    }
    // Set before Spawn, so a call made while the loop runs finds it running; RunPasses clears it
    // when it ends.
    isRenderPumpRunning = true;
    scope.Spawn(RunPasses());
}

// One pass after another while starts keep coming; one page render at a time on the pool.
Task RenderPump::RunPasses()
{
    const ScopeQueue queue = scope.queue();
    RenderStatsScope stats;
    try {
        bool runPass = true;
        while (runPass && !view.IsClosing()) {
            isRerenderRequested = false;
            const std::shared_ptr<PdfTabInfo> tab = shownTab();
            if (!tab)
                break;
            // Fixed for the whole pass: a render is kept or dropped by comparing the tab against
            // these values.
            const int64_t passGeneration = tab->generation.load();
            const int32_t passRotation = NormalizeRotation(tab->rotation);

            const RenderPlan plan = BuildRenderPlan(view, tab->pageCount);
            // Only as many pages keep their bitmaps as fit the cache's room, which a print job shares.
            const RenderPlanRange range = FitKeepRange(
                plan.range,
                [&](int32_t page) {
                    // Pages whose records do not exist yet take no room.
                    return size_t(page) < tab->pages.size()
                        ? BitmapBytes(tab->pages[size_t(page)].bounds, passRotation,
                                      ComputePageScaleLevel(view, *tab, page))
                        : 0;
                },
                bitmapCache.roomBytes());
            tab->keepFrom = range.keepFrom;
            tab->keepTo = range.keepTo;
            ReleasePageBitmaps(view, *tab, tab->keepFrom, tab->keepTo);
            std::vector<int32_t> wantedLevels;
            for (int32_t page = tab->keepFrom; page <= tab->keepTo; ++page)
                wantedLevels.push_back(ComputePageScaleLevel(view, *tab, page));
            bitmapCache.SetProtection(tab->documentId, tab->keepFrom, tab->keepTo, passRotation, wantedLevels);
            bitmapCache.Trim();

            for (const RenderRequest& request : plan.requests) {
                const int32_t index = request.pageIndex;
                if (isRerenderRequested || tab->generation.load() != passGeneration || index < 0
                    || size_t(index) >= tab->pages.size())
                    break;
                const ScaleLevel level = ComputePageScaleLevel(view, *tab, index);
                if (level == 0)
                    continue;
                if (index < tab->keepFrom || index > tab->keepTo)
                    continue; // no room to keep it
                // The index is valid because the check above keeps the page inside the keep range:
                // with keepFrom 4 and keepTo 9, page 7 reads wantedLevels[3]. A level that differs
                // from the one in the cache's protection means the wrong bitmaps are protected, so
                // a new pass starts.
                if (level != wantedLevels[size_t(index - tab->keepFrom)]) {
                    isRerenderRequested = true;
                    break;
                }
                PageRecord& record = tab->pages[size_t(index)];
                // A page already rendered, or already failed, at this generation and level is not
                // tried again until one of them changes.
                if (record.bitmapGeneration == passGeneration && record.bitmapScaleLevel == level
                    && ((record.state == PageRenderState::Rendered && record.hasBitmap)
                        || record.state == PageRenderState::Failed))
                    continue;
                const BitmapCacheKey key{tab->documentId, index, passRotation, level};
                if (DisplayBitmap cached = bitmapCache.Lookup(key)) {
                    ApplyPageBitmap(view, *tab, index, std::move(cached), level);
                    continue;
                }
                if (record.renderInFlight && record.inFlightGeneration == passGeneration
                    && record.inFlightScaleLevel == level && record.inFlightRotation == passRotation)
                    continue;

                if (!record.hasBitmap)
                    record.state = PageRenderState::Rendering;
                record.renderInFlight = true;
                record.inFlightGeneration = passGeneration;
                record.inFlightScaleLevel = level;
                record.inFlightRotation = passRotation;
                stats.Activate(tab, index, passGeneration, level, passRotation);
                bitmapCache.MakeRoomForRender();
                QImage image;
                // A closed tab or any other change of generation stops the render: its result would be dropped.
                co_await RenderPageInBackground(scope, baseContext(), tab, index, record.bounds, level, passRotation,
                                                render, image, tab->generation.stopToken());
                // The image belongs to a generation that is gone, or to a page that no longer
                // exists, so it is neither cached nor shown.
                if (view.IsClosing() || tab->generation.load() != passGeneration
                    || size_t(index) >= tab->pages.size()) {
                    stats.Complete();
                    break;
                }
                DisplayBitmap bitmap;
                if (!image.isNull()) {
                    bitmap = std::make_shared<const QImage>(std::move(image));
                    // Stored under the key it was rendered for, even when the view changed during
                    // the render, so a later pass at that level and rotation can reuse it.
                    bitmapCache.Put(key, bitmap);
                }
                if (NormalizeRotation(tab->rotation) != passRotation
                    || ComputePageScaleLevel(view, *tab, index) != level) {
                    isRerenderRequested = true;
                    stats.Complete();
                    break;
                }
                if (bitmap) {
                    ApplyPageBitmap(view, *tab, index, bitmap, level);
                } else if (PageRecord& failed = tab->pages[size_t(index)]; !failed.hasBitmap) {
                    failed.bitmapGeneration = passGeneration;
                    failed.bitmapScaleLevel = level;
                    failed.state = PageRenderState::Failed;
                }
                stats.Complete();
            }
            runPass = isRerenderRequested;
        }
    } catch (...) {
        // Rendering stops until the next start; the page in hand keeps its state for the next pass.
        stats.Complete();
    }
    if (!view.IsClosing())
        bitmapCache.PackUnheld(); // at rest: the pages left behind give their memory to the next renders
    // Also reached after an exception, so a later RenderPagesAsync can start a new loop.
    isRenderPumpRunning = false;
}

} // namespace Lirvo
