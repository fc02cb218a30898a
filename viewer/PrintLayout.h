#pragma once

#include <QPageRanges>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace Lirvo {

// Where a page image goes on a sheet: scaled uniformly to fit `area` and centred in it. An empty
// image or area gives an empty rectangle.
QRectF FitCentered(const QSizeF& image, const QRectF& area);

// The render scale of a page of `page` size (points, as turned for the sheet) that is fitted into
// `area` (points) of a sheet: the printer's resolution on the sheet, at most 300 dpi (more adds nothing
// to paper output but time and memory), so a small page enlarged onto the sheet is as sharp as a large
// one. The scale is one a page bitmap can be rendered at, never above the resolution.
double PrintRenderScale(int printerDpi, const QSizeF& page, const QRectF& area);

// Which of the chosen pages print: all, or only those of odd or of even page number.
enum class PageSet { All, Odd, Even };

// What of the document a job prints, and in which order.
struct PageChoice {
    QPageRanges ranges; // 1-based, as the dialog gives them; empty: every page
    PageSet set = PageSet::All;
    bool lastFirst = false;
};

// The pages to print, 0-based, in the order they are printed: the chosen ranges cut to the document,
// those of the chosen page set, in document order or last page first.
std::vector<int32_t> PagesToPrint(const PageChoice& choice, int32_t pageCount);

// A side of paper that shows no page: the back of a two-sided set's last sheet when its page count is odd.
inline constexpr size_t BlankSide = std::numeric_limits<size_t>::max();

// How a job puts its pages on paper.
struct SheetLayout {
    int copies = 1; // the copies the job makes itself
    bool collate = true;
    bool twoSided = false;
};

// The sides a job prints, in order, each the position of a page in the pages to print (as PagesToPrint
// orders them) or BlankSide. Collated copies repeat the whole set, others each sheet in turn. Two-sided,
// each set starts on a sheet of its own, and a set printed last page first is stacked last sheet first,
// each sheet keeping the front and back it has in document order (so 5 pages print 5|blank, 3|4, 1|2).
std::vector<size_t> SidesToPrint(size_t pageCount, bool lastFirst, const SheetLayout& layout);

} // namespace Lirvo
