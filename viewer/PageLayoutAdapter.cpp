/*
 * Adapts PdfPageLayout to the repeater's RepeaterLayout calls. layoutItems runs one measure pass
 * and one arrange pass at the given width. The other methods read the page rectangles that those
 * passes leave, converting between Qt's double rectangles and the layout's float ones.
 */
#include "viewer/PageLayoutAdapter.h"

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
    // The repeater realises by its own rectangle over the layout's rectangles, so neither pass needs
    // to list realised pages: both consider none.
    const LayoutRect noRealization{};
    // The height is unbounded so the pages stack to their full extent; the arranged size becomes
    // the repeater's extent.
    const auto available = LayoutSize{float(availableWidth), std::numeric_limits<float>::infinity()};
    const PdfPageLayout::PassResult measured = layout.MeasureOverride(available, noRealization, 0);
    const PdfPageLayout::PassResult arranged = layout.ArrangeOverride(measured.size, noRealization, 0);
    return {arranged.size.Width, arranged.size.Height};
}

qsizetype PageLayoutAdapter::rectCount() const
{
    return qsizetype(layout.pageRects().size());
}

QRectF PageLayoutAdapter::itemRect(qsizetype index) const
{
    const PageRects& rects = layout.pageRects();
    // An index outside the rectangles gives an empty rectangle instead of failing.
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
