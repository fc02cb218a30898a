/*
 * Turns the view's scroll state into a render pass, and trims that pass's keep range to a byte
 * budget. BuildRenderPlan converts the viewport edges into layout units and scans the layout's
 * page rectangles for the visible run. It then adds neighbours alternately below and above the
 * run. FitKeepRange then narrows the keep range of such a plan, given each page's bitmap size and
 * the room left.
 */
#include "render/RenderPlan.h"

#include "layout/PdfPageLayout.h"
#include "render/RenderViewState.h"

#include <algorithm>

namespace Lirvo {

RenderPlan BuildRenderPlan(const RenderViewState& view, int32_t pageCount)
{
    RenderPlan plan;
    if (pageCount <= 0)
        return plan;

    const PdfPageLayout& layout = view.PageLayout();
    const PageRects& rects = layout.pageRects();
    // The layout may hold more or fewer rectangles than the document has pages, so only indices
    // valid in both are scanned.
    const int32_t count = int32_t(std::min<int64_t>(int64_t(rects.size()), pageCount));

    double zoom = view.ZoomFactor();
    if (!(zoom >= 0.01)) // also NaN
        zoom = 0.01;
    const double offsetY = view.RepeaterOffsetY();
    const double verticalOffset = view.VerticalOffset();
    // Viewport edges in layout units: scroller values divide by the zoom, then the strip's offset
    // is removed. With zoom 2, offset 1000, height 800 and strip offset 10, top is 490 and bottom
    // 890.
    const double top = verticalOffset / zoom - offsetY;
    const double bottom = (view.ViewportHeight() + verticalOffset) / zoom - offsetY;

    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < count; ++i) {
        const LayoutRect& r = rects[size_t(i)];
        const float pageBottom = r.Y + r.Height; // single precision, as the layout stores them
        if (double(pageBottom) >= top && bottom >= double(r.Y)) {
            if (first < 0)
                first = i;
            last = i;
        } else if (double(r.Y) > bottom) {
            break;
        }
    }
    if (first < 0) {
        // The viewport lies in a gap (or below everything): the next page down stands for it.
        first = last = 0;
        for (int32_t i = 0; i < count; ++i) {
            const LayoutRect& r = rects[size_t(i)];
            const float pageBottom = r.Height + r.Y;
            if (double(pageBottom) >= top) {
                first = last = i;
                break;
            }
        }
    }

    for (int32_t i = first; i <= last; ++i)
        plan.requests.push_back({i, 0, i - first});
    // Neighbours reach two rows each way, counted in pages: with three columns, n is 6.
    const int32_t n = 2 * std::max(layout.ColumnCount(), 1);
    for (int32_t j = 1; j <= n; ++j) {
        // Computed in 64 bits so that last + j cannot overflow; a neighbour past either end of the
        // document is skipped.
        if (int64_t(last) + j < pageCount)
            plan.requests.push_back({last + j, 1, j});
        if (first - j >= 0)
            plan.requests.push_back({first - j, 1, j});
    }
    // Already in this order as built; the sort states the contract.
    std::stable_sort(plan.requests.begin(), plan.requests.end(), [](const RenderRequest& a, const RenderRequest& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.distance < b.distance;
    });

    plan.range.firstVisible = first;
    plan.range.lastVisible = last;
    // With first 5, last 6 and one column (n = 2), the keep range is 0..11 when the document has
    // at least 12 pages.
    plan.range.keepFrom = int32_t(std::max<int64_t>(int64_t(first) - n - 3, 0));
    plan.range.keepTo = int32_t(std::min<int64_t>(int64_t(last) + n + 3, int64_t(pageCount) - 1));
    return plan;
}

RenderPlanRange FitKeepRange(const RenderPlanRange& range, const std::function<int64_t(int32_t)>& wantedBytes,
                             int64_t room)
{
    // An empty keep range is returned unchanged.
    if (range.keepTo < range.keepFrom)
        return range;
    RenderPlanRange fitted = range;
    fitted.keepFrom = range.firstVisible;
    fitted.keepTo = range.lastVisible;
    int64_t total = 0;
    for (int32_t page = range.firstVisible; page <= range.lastVisible; ++page)
        total += wantedBytes(page);
    bool after = true, before = true;
    while (after || before) {
        // Once a side fails it is never tried again, even if a later page on that side would fit;
        // the other side goes on alone.
        after = after && fitted.keepTo < range.keepTo && total + wantedBytes(fitted.keepTo + 1) <= room;
        if (after)
            total += wantedBytes(++fitted.keepTo);
        before = before && fitted.keepFrom > range.keepFrom && total + wantedBytes(fitted.keepFrom - 1) <= room;
        if (before)
            total += wantedBytes(--fitted.keepFrom);
    }
    return fitted;
}

} // namespace Lirvo
