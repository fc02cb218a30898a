#pragma once

#include <QRectF>
#include <QSizeF>

#include <cmath>

namespace Lirvo {

// What PageRepeater asks of its layout (the window adapts PdfPageLayout to it). UI thread only.
class RepeaterLayout {
public:
    virtual ~RepeaterLayout() = default;

    // Computes the item rectangles for the available width (DIP at zoom 1) and returns the extent.
    virtual QSizeF layoutItems(double availableWidth) = 0;

    // The rectangles of the last layoutItems, in content coordinates; index i is item i.
    virtual qsizetype rectCount() const = 0;
    virtual QRectF itemRect(qsizetype index) const = 0;

    // Whether an item is realised for this realisation rectangle. The default meets vertically,
    // edges touching included; a realisation rectangle with a non-finite top or height, or a height of
    // 0 or less, realises every item.
    virtual bool isRealized(const QRectF& item, const QRectF& realization) const
    {
        const double top = realization.y();
        const double height = realization.height();
        if (!std::isfinite(top) || !std::isfinite(height) || height <= 0.0)
            return true;
        return item.y() + item.height() >= top && top + height >= item.y();
    }
};

} // namespace Lirvo
