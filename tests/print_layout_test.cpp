// Where a page goes on a sheet, at what scale it is rendered for a printer, and which pages a choice of
// ranges, page set and order prints.
#include "render/ScaleLevel.h"
#include "viewer/PrintLayout.h"

#include <QPageRanges>

#include <gtest/gtest.h>

using namespace Lirvo;

namespace {

// Each case's rectangle follows from one scale, the smaller of the area-to-image width and height
// ratios; for example, a 200×100 image in a 100×300 area scales by 0.5 to 100×50 and sits (300 −
// 50) / 2 = 125 below the area's top, at y 145.
TEST(PrintLayout, FitCenteredTable)
{
    struct Case {
        const char* name;
        QSizeF image;
        QRectF area;
        QRectF expected;
    } cases[] = {
        {"landscape on portrait: bands above and below", {200, 100}, {10, 20, 100, 300}, {10, 145, 100, 50}},
        {"portrait on landscape: bands left and right", {100, 200}, {0, 0, 400, 100}, {175, 0, 50, 100}},
        {"same shape fills the area", {50, 70}, {5, 5, 100, 140}, {5, 5, 100, 140}},
        {"small image is enlarged", {10, 10}, {0, 0, 300, 200}, {50, 0, 200, 200}},
        {"empty image", {0, 10}, {0, 0, 300, 200}, {}},
        {"empty area", {10, 10}, {0, 0, 0, 200}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty image or area gives the default null rectangle, so every one of its four values
        // is compared against zero.
        const QRectF got = FitCentered(c.image, c.area);
        EXPECT_DOUBLE_EQ(got.x(), c.expected.x());
        EXPECT_DOUBLE_EQ(got.y(), c.expected.y());
        EXPECT_DOUBLE_EQ(got.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(got.height(), c.expected.height());
    }
}

TEST(PrintLayout, RenderScaleGivesThePrintersResolutionOnTheSheetUpTo300Dpi)
{
    // A page of the same points as this area fills it at scale 1, so its pixels per point are the
    // resolution over 72; a 1046×1540 page is shrunk by 0.5 to fit.
    const QRectF a4Area{36, 36, 523, 770}; // an A4 sheet less half-inch margins
    struct Case {
        const char* name;
        int dpi;
        QSizeF page;
        double dotsPerPagePoint; // pixels per point of the page at that resolution on the sheet
    } cases[] = {
        {"a page filling the area, 72 dpi", 72, {523, 770}, 1.0},
        {"a page filling the area, 150 dpi", 150, {523, 770}, 150.0 / 72},
        {"a page filling the area, 300 dpi", 300, {523, 770}, 300.0 / 72},
        {"a printer beyond 300 dpi", 1200, {523, 770}, 300.0 / 72},
        {"a broken resolution still gives a usable scale", 0, {523, 770}, 1.0 / 72},
        {"a 2-inch page enlarged onto the sheet", 300, {144, 144}, 523.0 / 144 * 300 / 72},
        {"a page of a few points", 300, {3.84, 3.84}, 523.0 / 3.84 * 300 / 72},
        {"a page larger than the sheet", 300, {1046, 1540}, 0.5 * 300 / 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double scale = PrintRenderScale(c.dpi, c.page, a4Area);
        // The tolerance lets a scale that equals the target, up to rounding, still pass.
        EXPECT_LE(scale, c.dotsPerPagePoint * (1 + 1e-12)) << "never beyond the resolution";
        // A divisor of 1.0444 is just above the sixteenth root of two, about 1.0443, so the scale
        // may fall short of the target by at most one level step.
        EXPECT_GT(scale, c.dotsPerPagePoint / 1.0444) << "within one of the 16 scale steps a doubling";
        // The round trip through a level holds only if the scale is exactly one of the level
        // scales.
        EXPECT_EQ(LevelToScale(ScaleToLevel(scale)), scale) << "a scale a page bitmap is rendered at";
    }
}

TEST(PrintLayout, PagesToPrintTable)
{
    // Builds page ranges from pairs of 1-based page numbers; each case expects 0-based page
    // indices, so range 2..3 gives {1, 2}.
    const auto ranges = [](std::initializer_list<std::pair<int, int>> list) {
        QPageRanges r;
        for (const auto& [from, to] : list)
            r.addRange(from, to);
        return r;
    };
    struct Case {
        const char* name;
        PageChoice chosen;
        int32_t pageCount;
        std::vector<int32_t> expected;
    } cases[] = {
        {"none chosen: every page", {}, 4, {0, 1, 2, 3}},
        {"one range", {ranges({{2, 3}})}, 5, {1, 2}},
        {"ranges out of order come in document order", {ranges({{4, 5}, {1, 1}})}, 5, {0, 3, 4}},
        {"a range past the end is cut", {ranges({{3, 9}})}, 4, {2, 3}},
        {"a range wholly past the end chooses nothing", {ranges({{7, 9}})}, 4, {}},
        {"no pages", {}, 0, {}},
        {"odd page numbers", {{}, PageSet::Odd}, 5, {0, 2, 4}},
        {"even page numbers", {{}, PageSet::Even}, 5, {1, 3}},
        {"odd pages of a range starting on an even page", {ranges({{2, 5}}), PageSet::Odd}, 9, {2, 4}},
        {"last page first", {ranges({{3, 5}}), PageSet::All, true}, 9, {4, 3, 2}},
        {"odd pages, last first", {ranges({{1, 4}}), PageSet::Odd, true}, 9, {2, 0}},
        {"even pages of a one-page document", {{}, PageSet::Even}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PagesToPrint(c.chosen, c.pageCount), c.expected);
    }
}

TEST(PrintLayout, SidesToPrintTable)
{
    // Each expected entry is a position in the list of pages to print, or this marker for a side
    // left blank.
    constexpr size_t B = BlankSide;
    struct Case {
        const char* name;
        size_t pageCount;
        bool lastFirst;
        SheetLayout layout;
        std::vector<size_t> expected;
    } cases[] = {
        {"one-sided", 3, false, {}, {0, 1, 2}},
        {"one-sided, last first: the pages' own order", 3, true, {}, {0, 1, 2}},
        {"collated copies", 2, false, {2, true}, {0, 1, 0, 1}},
        {"uncollated copies", 2, false, {2, false}, {0, 0, 1, 1}},
        {"two-sided, odd count: a blank back", 3, false, {1, true, true}, {0, 1, 2, B}},
        // Positions 4..0 hold pages 1..5: sheets 1|2, 3|4, 5|blank stacked last first.
        {"two-sided 5 pages, last first", 5, true, {1, true, true}, {0, B, 2, 1, 4, 3}},
        {"two-sided 4 pages, last first", 4, true, {1, true, true}, {1, 0, 3, 2}},
        {"two-sided collated copies each start a sheet", 3, false, {2, true, true}, {0, 1, 2, B, 0, 1, 2, B}},
        {"two-sided uncollated copies repeat each sheet", 3, false, {2, false, true}, {0, 1, 0, 1, 2, B, 2, B}},
        {"two-sided, one page, last first", 1, true, {1, true, true}, {0, B}},
        {"no pages", 0, true, {3, true, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SidesToPrint(c.pageCount, c.lastFirst, c.layout), c.expected);
    }
}

} // namespace
