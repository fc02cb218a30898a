// Where a page goes on a sheet, at what scale it is rendered for a printer, and which pages a range
// chooses.
#include "viewer/PrintLayout.h"

#include <QPageRanges>

#include <gtest/gtest.h>

using namespace Lirvo;

namespace {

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
        const QRectF got = FitCentered(c.image, c.area);
        EXPECT_DOUBLE_EQ(got.x(), c.expected.x());
        EXPECT_DOUBLE_EQ(got.y(), c.expected.y());
        EXPECT_DOUBLE_EQ(got.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(got.height(), c.expected.height());
    }
}

TEST(PrintLayout, RenderScaleFollowsThePrinterUpTo300Dpi)
{
    EXPECT_DOUBLE_EQ(PrintRenderScale(72), 1.0);
    EXPECT_DOUBLE_EQ(PrintRenderScale(150), 150.0 / 72.0);
    EXPECT_DOUBLE_EQ(PrintRenderScale(300), 300.0 / 72.0);
    EXPECT_DOUBLE_EQ(PrintRenderScale(1200), 300.0 / 72.0);
    EXPECT_DOUBLE_EQ(PrintRenderScale(0), 1.0 / 72.0) << "a broken resolution still gives a usable scale";
}

TEST(PrintLayout, PagesToPrintTable)
{
    const auto ranges = [](std::initializer_list<std::pair<int, int>> list) {
        QPageRanges r;
        for (const auto& [from, to] : list)
            r.addRange(from, to);
        return r;
    };
    struct Case {
        const char* name;
        QPageRanges chosen;
        int32_t pageCount;
        std::vector<int32_t> expected;
    } cases[] = {
        {"none chosen: every page", {}, 4, {0, 1, 2, 3}},
        {"one range", ranges({{2, 3}}), 5, {1, 2}},
        {"ranges out of order come in document order", ranges({{4, 5}, {1, 1}}), 5, {0, 3, 4}},
        {"a range past the end is cut", ranges({{3, 9}}), 4, {2, 3}},
        {"a range wholly past the end chooses nothing", ranges({{7, 9}}), 4, {}},
        {"no pages", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PagesToPrint(c.chosen, c.pageCount), c.expected);
    }
}

} // namespace
