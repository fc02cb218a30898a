/*
 * Works out the level at which a page is wanted: it checks that the tab is shown and laid out at
 * its own rotation, fits the page's rotated size into its layout slot, scales that fit by zoom,
 * display scale and oversampling, and hands the target to FindFittingScaleLevel. Any failed check
 * gives 0.
 */
#include "render/PageScaleLevel.h"

#include "layout/PdfPageLayout.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"
#include "render/RenderViewState.h"
#include "render/Rotation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Lirvo {

namespace {

constexpr double kDipPerPoint = 4.0 / 3.0;
constexpr double kOversample = 1.25;
constexpr double kSlotMargin = 2.0;

} // namespace

ScaleLevel ComputePageScaleLevel(const RenderViewState& view, const PdfTabInfo& tab, int32_t index)
{
    if (!view.IsShownTab(tab))
        return 0;
    // The slots come from a layout built for another rotation, so a fit computed against them
    // would be wrong.
    if (NormalizeRotation(tab.rotation) != view.LayoutRotation())
        return 0;
    const PageRects& rects = view.PageLayout().pageRects();
    if (index < 0 || size_t(index) >= tab.pages.size() || size_t(index) >= rects.size())
        return 0;

    const double s = GetRasterizationScale(view);
    const fz_rect& bounds = tab.pages[size_t(index)].bounds;
    double w = std::fabs(double(bounds.x1) - double(bounds.x0));
    double h = std::fabs(double(bounds.y1) - double(bounds.y0));
    const double slotW = rects[size_t(index)].Width;
    const double slotH = rects[size_t(index)].Height;
    const double zoom = tab.appliedZoom;

    // NaN fails every comparison, so the positivity checks below would let it through.
    for (double v : {w, h, slotW, slotH, zoom, s})
        if (!std::isfinite(v))
            return 0;
    if (w <= 0.0 || h <= 0.0 || zoom <= 0.0 || s <= 0.0)
        return 0;
    const int32_t r = NormalizeRotation(tab.rotation);
    // The slot holds the page as rotated, so width and height trade places first.
    if (r == 90 || r == 270)
        std::swap(w, h);
    if (slotW - kSlotMargin <= 0.0 || slotH - kSlotMargin <= 0.0)
        return 0;

    // For example, a 612x792 pt page in an 818x1058 slot gives fitH = 1056/1056 = 1 and fitW =
    // 816/816 = 1. At zoom 1 and scale 1.5, target = 4/3 x 1.5 x 1.25 = 2.5.
    const double fitH = (slotH - kSlotMargin) / (h * kDipPerPoint);
    const double fitW = (slotW - kSlotMargin) / (w * kDipPerPoint);
    const double fit = std::min(fitH, fitW);
    const double target = fit * kDipPerPoint * zoom * s * kOversample;
    if (!std::isfinite(target) || !(target > 0.0))
        return 0;
    return FindFittingScaleLevel(bounds, tab.rotation, target);
}

} // namespace Lirvo
