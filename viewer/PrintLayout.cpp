#include "viewer/PrintLayout.h"

#include <QPageRanges>

#include <algorithm>
#include <cmath>

namespace Lirvo {

namespace {

constexpr int MaximumPrintDpi = 300;
constexpr double PointsPerInch = 72.0;

} // namespace

QRectF FitCentered(const QSizeF& image, const QRectF& area)
{
    if (!(image.width() > 0 && image.height() > 0 && area.width() > 0 && area.height() > 0))
        return {};
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF fitted = image * scale;
    return {area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
            fitted.width(), fitted.height()};
}

double PrintRenderScale(int printerDpi)
{
    return double(std::clamp(printerDpi, 1, MaximumPrintDpi)) / PointsPerInch;
}

std::vector<int32_t> PagesToPrint(const QPageRanges& ranges, int32_t pageCount)
{
    std::vector<int32_t> pages;
    for (int32_t page = 1; page <= pageCount; ++page)
        if (ranges.isEmpty() || ranges.contains(page))
            pages.push_back(page - 1);
    return pages;
}

} // namespace Lirvo
