#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

class QPageRanges;

namespace Lirvo {

// Where a page image goes on a sheet: scaled uniformly to fit `area` and centred in it. An empty
// image or area gives an empty rectangle.
QRectF FitCentered(const QSizeF& image, const QRectF& area);

// The render scale for a printer's resolution: the resolution in points, at most 300 dpi (more adds
// nothing to paper output but time and memory).
double PrintRenderScale(int printerDpi);

// The pages to print, 0-based and in document order: the chosen ranges (1-based, as the dialog gives
// them) cut to the document, or every page when none is chosen.
std::vector<int32_t> PagesToPrint(const QPageRanges& ranges, int32_t pageCount);

} // namespace Lirvo
