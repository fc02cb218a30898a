#include "viewer/PageLayoutAdapter.h"

#include <algorithm>
#include <limits>

namespace Lirvo {

namespace {

LayoutRect ToLayoutRect(const QRectF& r)
{
    return {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
}

} // namespace

QSizeF PageLayoutAdapter::layoutItems(double availableWidth)
{
    const PdfPageLayout::PageSizeList sizes = layout.PageSizes();
    const auto count = int32_t(std::min<size_t>(sizes ? sizes->size() : 0, std::numeric_limits<int32_t>::max()));
    // The repeater realises by its own rectangle; the layout's own realisation is not needed here, so
    // both passes are asked to consider every page (an empty realisation rectangle realises all).
    const LayoutRect everything{0, 0, 0, 0};
    const auto available = LayoutSize{float(availableWidth), std::numeric_limits<float>::infinity()};
    const PdfPageLayout::PassResult measured = layout.MeasureOverride(available, everything, count);
    const PdfPageLayout::PassResult arranged = layout.ArrangeOverride(measured.size, everything, count);
    return {arranged.size.Width, arranged.size.Height};
}

qsizetype PageLayoutAdapter::rectCount() const
{
    return qsizetype(layout.pageRects().size());
}

QRectF PageLayoutAdapter::itemRect(qsizetype index) const
{
    const PageRects& rects = layout.pageRects();
    if (index < 0 || index >= qsizetype(rects.size()))
        return {};
    const LayoutRect& r = rects[size_t(index)];
    return {r.X, r.Y, r.Width, r.Height};
}

bool PageLayoutAdapter::isRealized(const QRectF& item, const QRectF& realization) const
{
    return PdfPageLayout::IsRealized(ToLayoutRect(item), ToLayoutRect(realization));
}

} // namespace Lirvo
