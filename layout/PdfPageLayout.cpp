#include "layout/PdfPageLayout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Lirvo {

namespace {

// A page size below 1 DIP (or NaN) is laid out as 1.
double AtLeastOne(double v)
{
    return v >= 1.0 ? v : 1.0;
}

} // namespace

void PdfPageLayout::ColumnCount(int32_t value)
{
    const int32_t clamped = std::clamp(value, 1, 2);
    if (clamped == columnCount)
        return;
    columnCount = clamped;
    InvalidateMeasure();
}

void PdfPageLayout::Spacing(double value)
{
    if (!std::isfinite(value) || value < 0.0)
        value = 0.0;
    if (!(std::fabs(spacing - value) > 0.001))
        return;
    spacing = value;
    InvalidateMeasure();
}

void PdfPageLayout::PageSizes(PageSizeList value)
{
    pageSizes = std::move(value);
    InvalidateMeasure();
}

void PdfPageLayout::SetInvalidateMeasureHandler(std::function<void()> handler)
{
    invalidateMeasureHandler = std::move(handler);
}

void PdfPageLayout::InvalidateMeasure()
{
    measureInvalid = true;
    if (invalidateMeasureHandler)
        invalidateMeasureHandler();
}

PageRects PdfPageLayout::ComputePageRects(float width)
{
    PageRects result;
    if (!pageSizes || pageSizes->empty()) {
        extent = 0.0;
        return result;
    }
    const std::vector<LayoutSize>& sizes = *pageSizes;
    const size_t count = sizes.size();

    double layoutWidth = width;
    if (!(std::isfinite(layoutWidth) && layoutWidth > 0.0)) {
        // No usable width: the strip is as wide as the widest page, or the widest pair plus spacing.
        // Raw widths here, without the floor of 1.
        layoutWidth = 0.0;
        for (const LayoutSize& size : sizes)
            if (size.Width > layoutWidth)
                layoutWidth = size.Width;
        if (columnCount == 2) {
            for (size_t j = 0; j < count; j += 2) {
                const double next = j + 1 < count ? double(sizes[j + 1].Width) : 0.0;
                const double candidate = double(sizes[j].Width) + next + spacing;
                if (candidate > layoutWidth)
                    layoutWidth = candidate;
            }
        }
    }
    extent = layoutWidth;

    const double gap = spacing > 0.0 ? spacing : 0.0;
    const size_t columns = size_t(columnCount);
    result.reserve(count);
    double y = 0.0;
    for (size_t start = 0; start < count; start += columns) {
        const size_t end = std::min(start + columns, count);
        double w[2] = {0.0, 0.0};
        double h[2] = {0.0, 0.0};
        for (size_t i = start; i < end; ++i) {
            w[i - start] = AtLeastOne(sizes[i].Width);
            h[i - start] = AtLeastOne(sizes[i].Height);
        }
        const bool pair = end - start == 2;
        const double total = pair ? w[0] + w[1] : w[0];
        const double room = pair ? std::max(layoutWidth - gap, 0.0) : layoutWidth;
        // Both pages of a pair shrink by one common factor; pages are never enlarged.
        const double scale = (total > room && room > 0.0) ? room / total : 1.0;
        double rowHeight = 0.0;
        for (size_t k = 0; k < end - start; ++k) {
            w[k] *= scale;
            h[k] *= scale;
            rowHeight = std::max(rowHeight, h[k]);
        }
        // A pair centres its gap on the middle of the layout width (so the left page may start at a
        // negative X); a single page is centred itself.
        double x = pair ? layoutWidth * 0.5 - gap * 0.5 - w[0] : (layoutWidth - w[0]) * 0.5;
        for (size_t k = 0; k < end - start; ++k) {
            result.push_back({float(x), float(y), float(w[k]), float(h[k])});
            x += w[k] + gap;
        }
        y += rowHeight + gap;
    }
    return result;
}

bool PdfPageLayout::IsRealized(const LayoutRect& rect, const LayoutRect& realization)
{
    const float ry = realization.Y;
    const float rh = realization.Height;
    if (!std::isfinite(ry) || !std::isfinite(rh) || rh <= 0.0f)
        return true;
    // Sums in single precision, as the rectangles are stored; edges touching count as meeting.
    const float bottom = rect.Y + rect.Height;
    const float realizationBottom = ry + rh;
    return double(bottom) >= double(ry) && double(realizationBottom) >= double(rect.Y);
}

PdfPageLayout::PassResult PdfPageLayout::Realize(const LayoutRect& realization, int32_t itemCount) const
{
    PassResult pass;
    const size_t n = std::min(size_t(std::max(itemCount, 0)), rects.size());
    for (size_t i = 0; i < n; ++i)
        if (IsRealized(rects[i], realization))
            pass.realized.push_back({int32_t(i), rects[i]});
    return pass;
}

float PdfPageLayout::BottomOfLastRow() const
{
    if (rects.empty())
        return 0.0f;
    const size_t columns = size_t(columnCount);
    const size_t lastRowStart = (rects.size() - 1) / columns * columns;
    float bottom = 0.0f;
    for (size_t i = lastRowStart; i < rects.size(); ++i) {
        const float pageBottom = rects[i].Y + rects[i].Height;
        if (i == lastRowStart || pageBottom > bottom)
            bottom = pageBottom;
    }
    return bottom;
}

PdfPageLayout::PassResult PdfPageLayout::MeasureOverride(LayoutSize available, const LayoutRect& realization,
                                                         int32_t itemCount)
{
    rects = ComputePageRects(available.Width);
    measureInvalid = false;
    PassResult pass = Realize(realization, itemCount);
    pass.size = {float(extent), BottomOfLastRow()};
    return pass;
}

PdfPageLayout::PassResult PdfPageLayout::ArrangeOverride(LayoutSize finalSize, const LayoutRect& realization,
                                                         int32_t itemCount)
{
    float width = finalSize.Width;
    if (extent > 0.0 && (!std::isfinite(width) || extent > double(width)))
        width = float(extent);
    // The measure pass laid the pages out for this very width and nothing has changed since: its
    // rectangles are the arrangement, so the pages are laid out once per pass.
    if (measureInvalid || double(width) != extent)
        rects = ComputePageRects(width);
    PassResult pass = Realize(realization, itemCount);
    pass.size = {width, BottomOfLastRow()};
    return pass;
}

} // namespace Lirvo
