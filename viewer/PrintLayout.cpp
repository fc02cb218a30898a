/*
 * Works out where pages go on the paper, how sharply they are rendered and in what order they
 * print. FitCentered places a page in the printable area, and PrintRenderScale derives a render
 * scale from that placement. PagesToPrint turns the dialog's choice into 0-based page numbers, and
 * SidesToPrint lays their positions out on sheets, copies and sides.
 */
#include "viewer/PrintLayout.h"

#include "render/ScaleLevel.h"

#include <algorithm>
#include <cmath>

namespace Lirvo {

namespace {

constexpr int MaximumPrintDpi = 300;
constexpr double PointsPerInch = 72.0;

} // namespace

QRectF FitCentered(const QSizeF& image, const QRectF& area)
{
    // The negated test also rejects NaN sizes.
    if (!(image.width() > 0 && image.height() > 0 && area.width() > 0 && area.height() > 0))
        return {};
    // A 600 × 800 image in a 300 × 300 area scales by min(0.5, 0.375) = 0.375 to 225 × 300 and is
    // placed 37.5 in from the left.
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF fitted = image * scale;
    return {area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
            fitted.width(), fitted.height()};
}

double PrintRenderScale(int printerDpi, const QSizeF& page, const QRectF& area)
{
    const QRectF placed = FitCentered(page, area);
    const double enlargement = placed.isEmpty() ? 1.0 : placed.width() / page.width();
    // At 600 dpi with no enlargement, the resolution is clamped to 300, which gives 300 / 72 ≈
    // 4.17.
    const double wanted = enlargement * std::clamp(printerDpi, 1, MaximumPrintDpi) / PointsPerInch;
    // Levels step up by about 4%: the one just above the resolution would print beyond it.
    ScaleLevel level = ScaleToLevel(wanted);
    if (level > 1 && LevelToScale(level) > wanted)
        --level;
    // When no level above 0 is found, the exact wanted scale is kept.
    return level > 0 ? LevelToScale(level) : wanted;
}

std::vector<int32_t> PagesToPrint(const PageChoice& choice, int32_t pageCount)
{
    std::vector<int32_t> pages;
    for (int32_t page = 1; page <= pageCount; ++page) {
        if (!choice.ranges.isEmpty() && !choice.ranges.contains(page))
            continue;
        if ((choice.set == PageSet::Odd && page % 2 == 0) || (choice.set == PageSet::Even && page % 2 == 1))
            continue;
        pages.push_back(page - 1);
    }
    if (choice.lastFirst)
        std::reverse(pages.begin(), pages.end());
    return pages;
}

std::vector<size_t> SidesToPrint(size_t pageCount, bool lastFirst, const SheetLayout& layout)
{
    // One set's sheets, each its sides. Two-sided, a set printed last first pairs its pages in
    // document order, which runs backwards through the positions, and reverses the sheets instead.
    const bool reverseSheets = layout.twoSided && lastFirst;
    const size_t sidesPerSheet = layout.twoSided ? 2 : 1;
    std::vector<std::vector<size_t>> sheets;
    for (size_t i = 0; i < pageCount; i += sidesPerSheet) {
        std::vector<size_t>& sheet = sheets.emplace_back();
        for (size_t side = i; side < i + sidesPerSheet; ++side)
            sheet.push_back(side >= pageCount ? BlankSide : reverseSheets ? pageCount - 1 - side : side);
    }
    if (reverseSheets)
        std::reverse(sheets.begin(), sheets.end());

    const size_t copies = size_t(std::max(1, layout.copies));
    std::vector<size_t> sides;
    // With two sheets A and B and two copies, collated output is A B A B and uncollated output is
    // A A B B.
    for (size_t set = 0; set < (layout.collate ? copies : 1); ++set)
        for (const std::vector<size_t>& sheet : sheets)
            for (size_t copy = 0; copy < (layout.collate ? 1 : copies); ++copy)
                sides.insert(sides.end(), sheet.begin(), sheet.end());
    return sides;
}

} // namespace Lirvo
