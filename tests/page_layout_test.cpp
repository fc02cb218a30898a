/*
 * Checks, with worked numbers, how PdfPageLayout places pages in one or two columns. A page wider
 * than the room shrinks to fit, a narrower one keeps its size and is centred, and a pair shares
 * one scale with the gap between them centred. Rows stack top-aligned with the spacing between
 * them. Each test sets sizes, column count and spacing, runs MeasureOverride and sometimes
 * ArrangeOverride, then reads pageRects, extentWidth and the pages realised for a rectangle. The
 * setter tests pin down which changes call the invalidate-measure handler, and show that new sizes
 * reach pageRects only at the next pass.
 */
#include "layout/PdfPageLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Lirvo;

namespace {

// Used as an available width that cannot be laid out against, so pages keep their own sizes.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

PdfPageLayout::PageSizeList Sizes(std::vector<LayoutSize> sizes)
{
    return std::make_shared<const std::vector<LayoutSize>>(std::move(sizes));
}

// A layout that counts how often it asked for a new measure pass.
struct CountingLayout {
    // The handler captures `this`, so a CountingLayout must stay where it was built; a copy's
    // handler would count on the original.
    PdfPageLayout layout;
    int invalidations = 0;
    CountingLayout() { layout.SetInvalidateMeasureHandler([this] { ++invalidations; }); }
};

// Keeps the realised order, so comparisons check the order as well as the membership.
std::vector<int32_t> Indices(const PdfPageLayout::PassResult& pass)
{
    std::vector<int32_t> out;
    for (const auto& page : pass.realized)
        out.push_back(page.index);
    return out;
}

// Exact float equality, so each expected value must be the very float the layout computes.
void ExpectRect(const LayoutRect& r, float x, float y, float w, float h)
{
    EXPECT_EQ(r.X, x);
    EXPECT_EQ(r.Y, y);
    EXPECT_EQ(r.Width, w);
    EXPECT_EQ(r.Height, h);
}

// With two columns the first two pages form one row and the third sits alone in the next.
const std::vector<LayoutSize> kExamplePages = {{800, 1000}, {600, 1200}, {500, 700}};
const LayoutRect kEverything{0, 0, 0, 0}; // height 0 realises every page

} // namespace

TEST(PdfPageLayout, WorkedExampleTwoColumnsWidth1000)
{
    PdfPageLayout layout;
    layout.ColumnCount(2);
    layout.PageSizes(Sizes(kExamplePages));
    const auto pass = layout.MeasureOverride({1000, kInf}, kEverything, 3);

    const PageRects& r = layout.pageRects();
    ASSERT_EQ(r.size(), 3u);
    // Scale 990/1400 for the first row, both pages of the pair alike; the gap is centred on x = 500.
    ExpectRect(r[0], -70.7142857f, 0.0f, 565.714286f, 707.142857f);
    // Right page: 600 × 990/1400 = 424.29 wide and 1200 × 990/1400 = 848.57 tall, starting 5 past
    // the centre. The left page ends 5 before the centre, so its X is 495 − 565.71 = −70.71.
    ExpectRect(r[1], 505.0f, 0.0f, 424.285714f, 848.571429f);
    // The lone last page is not enlarged, since 500 fits in 1000, so it is centred at (1000 −
    // 500)/2 = 250. It starts below the taller right page, at 848.57 + 10.
    ExpectRect(r[2], 250.0f, 858.571429f, 500.0f, 700.0f);
    EXPECT_EQ(layout.extentWidth(), 1000.0);
    EXPECT_EQ(pass.size.Width, 1000.0f);
    // The height is the last row's bottom: 858.57 + 700.
    EXPECT_EQ(pass.size.Height, 1558.57143f);
    EXPECT_EQ(Indices(pass), (std::vector<int32_t>{0, 1, 2}));
    // Realised pages carry the same rectangles that pageRects stores.
    for (const auto& page : pass.realized)
        ExpectRect(page.rect, r[page.index].X, r[page.index].Y, r[page.index].Width, r[page.index].Height);
}

TEST(PdfPageLayout, WorkedExampleWithoutUsableWidthUsesOwnSizes)
{
    // Infinite, NaN, zero and negative widths all count as no usable width.
    for (float width : {kInf, kNaN, 0.0f, -5.0f}) {
        SCOPED_TRACE(width);
        PdfPageLayout layout;
        layout.ColumnCount(2);
        layout.PageSizes(Sizes(kExamplePages));
        const auto pass = layout.MeasureOverride({width, 0}, kEverything, 3);
        const PageRects& r = layout.pageRects();
        ASSERT_EQ(r.size(), 3u);
        // Widest pair: 800 + 600 + 10 = 1410.
        EXPECT_EQ(layout.extentWidth(), 1410.0);
        // The gap runs 700..710, centred on 1410/2 = 705, so page 0 ends at 700 and its X is −100.
        // The second row starts at 1200 + 10, and its X is (1410 − 500)/2 = 455.
        ExpectRect(r[0], -100, 0, 800, 1000);
        ExpectRect(r[1], 710, 0, 600, 1200);
        ExpectRect(r[2], 455, 1210, 500, 700);
        EXPECT_EQ(pass.size.Width, 1410.0f);
        EXPECT_EQ(pass.size.Height, 1910.0f);
    }
}

TEST(PdfPageLayout, WorkedExampleRealizationRectangle)
{
    PdfPageLayout layout;
    layout.ColumnCount(2);
    layout.PageSizes(Sizes(kExamplePages));
    // Page 2's top (858.5714) equals the rectangle's bottom: touching counts. Page 0 ends at 707.14.
    layout.MeasureOverride({1000, kInf}, kEverything, 3);
    // The rectangle spans 800..858.57. Page 0 ends at 707.14 and is left out, page 1 reaches
    // 848.57, and page 2's top touches the bottom edge.
    const LayoutRect realization{0, 800.0f, 1000.0f, 58.5714286f};
    // Guards that the float sum lands exactly on page 2's top, so the touching case really is
    // exact.
    ASSERT_EQ(800.0f + 58.5714286f, layout.pageRects()[2].Y);
    EXPECT_EQ(Indices(layout.MeasureOverride({1000, kInf}, realization, 3)), (std::vector<int32_t>{1, 2}));
    // Arrange applies the same realisation rule as measure.
    EXPECT_EQ(Indices(layout.ArrangeOverride({1000, 1600}, realization, 3)), (std::vector<int32_t>{1, 2}));
}

TEST(PdfPageLayout, RealizationRule)
{
    const LayoutRect page{0, 100, 50, 100}; // spans 100..200
    struct Case {
        LayoutRect realization;
        bool realized;
    } cases[] = {
        {{0, 200, 10, 50}, true},    // page bottom on the rectangle's top
        {{0, 50, 10, 50}, true},     // rectangle bottom on the page top
        {{0, 200.01f, 10, 50}, false},
        {{0, 0, 10, 99.99f}, false},
        {{0, 120, 10, 10}, true},    // inside
        {{0, 0, 10, 1000}, true},    // around
        {{0, 5000, 10, 0}, true},    // zero height realises everything
        {{0, 5000, 10, -1}, true},
        {{0, kNaN, 10, 10}, true},
        {{0, 5000, 10, kInf}, true},
        {{-kInf, 150, 0, 10}, true},  // X and Width are not looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.realization.Y << " " << c.realization.Height);
        EXPECT_EQ(PdfPageLayout::IsRealized(page, c.realization), c.realized);
    }
}

TEST(PdfPageLayout, OnlyMinOfItemCountAndRectanglesIsRealized)
{
    PdfPageLayout layout;
    layout.PageSizes(Sizes({{100, 100}, {100, 100}, {100, 100}}));
    // Three rectangles exist, but an item count of 2 realises two; 10 realises all three, and 0 or
    // −1 realise none.
    EXPECT_EQ(Indices(layout.MeasureOverride({500, 0}, kEverything, 2)), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Indices(layout.MeasureOverride({500, 0}, kEverything, 10)), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(layout.MeasureOverride({500, 0}, kEverything, 0).realized.empty());
    EXPECT_TRUE(layout.MeasureOverride({500, 0}, kEverything, -1).realized.empty());
}

TEST(PdfPageLayout, SingleColumnRowsTable)
{
    struct Case {
        const char* name;
        float available;
        LayoutSize page;
        LayoutRect expected;
    } cases[] = {
        {"narrow page is centred, not enlarged", 1000, {600, 800}, {200, 0, 600, 800}},
        {"wide page shrinks to exactly the width", 500, {1000, 400}, {0, 0, 500, 200}},
        {"tiny page becomes 1 x 1", 100, {0.5f, 0.5f}, {49.5f, 0, 1, 1}},
        {"NaN size becomes 1 x 1", 100, {kNaN, kNaN}, {49.5f, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfPageLayout layout;
        layout.PageSizes(Sizes({c.page}));
        // Page 600 in 1000 gives X 200. Page 1000 in 500 scales by 0.5 to 500 × 200. Sizes below 1
        // or NaN become 1 × 1, centred at (100 − 1)/2 = 49.5.
        layout.MeasureOverride({c.available, 0}, kEverything, 1);
        ASSERT_EQ(layout.pageRects().size(), 1u);
        const LayoutRect& e = c.expected;
        ExpectRect(layout.pageRects()[0], e.X, e.Y, e.Width, e.Height);
    }
}

TEST(PdfPageLayout, TwoColumnsSinglePageUsesFullWidthNotWidthMinusGap)
{
    PdfPageLayout layout;
    layout.ColumnCount(2);
    layout.PageSizes(Sizes({{1000, 500}}));
    // A lone page in two columns scales by 800/1000 to 800 × 400, rather than by 790/1000.
    layout.MeasureOverride({800, 0}, kEverything, 1);
    ExpectRect(layout.pageRects()[0], 0, 0, 800, 400);
}

TEST(PdfPageLayout, RowsAreSpacedAndTopAligned)
{
    PdfPageLayout layout;
    layout.ColumnCount(2);
    layout.Spacing(20);
    // Last row: left page taller than the right one; both measure and arrange report its bottom.
    layout.PageSizes(Sizes({{100, 50}, {100, 80}, {100, 300}, {100, 100}}));
    const auto measured = layout.MeasureOverride({1000, 0}, kEverything, 4);
    const PageRects& r = layout.pageRects();
    // The gap of 20 is centred on 500, giving pages at 390..490 and 510..610. Row 2 starts at
    // max(50, 80) + 20 = 100, and its bottom is 100 + 300 = 400.
    ExpectRect(r[0], 390, 0, 100, 50);
    ExpectRect(r[1], 510, 0, 100, 80);
    ExpectRect(r[2], 390, 100, 100, 300);
    ExpectRect(r[3], 510, 100, 100, 100);
    EXPECT_EQ(measured.size.Height, 400.0f);
    EXPECT_EQ(layout.ArrangeOverride({1000, 0}, kEverything, 4).size.Height, 400.0f);
}

TEST(PdfPageLayout, ArrangeWidthFollowsExtentWhenWiderOrFinalNotFinite)
{
    struct Case {
        float measureWidth;
        float finalWidth;
        float arrangeWidth;
    } cases[] = {
        {kInf, 300, 1410},   // extent 1410 is wider than the final width
        {kInf, kInf, 1410},  // final width not finite
        {1000, 1200, 1200},  // final width wider: kept
        {1000, 700, 1000},   // measured at 1000: extent wins
    };
    // A finite final width wider than the extent is kept; otherwise the extent wins. 1410 is the
    // extent of the pages at their own sizes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finalWidth);
        PdfPageLayout layout;
        layout.ColumnCount(2);
        layout.PageSizes(Sizes(kExamplePages));
        layout.MeasureOverride({c.measureWidth, 0}, kEverything, 3);
        const auto arranged = layout.ArrangeOverride({c.finalWidth, 0}, kEverything, 3);
        EXPECT_EQ(arranged.size.Width, c.arrangeWidth);
        EXPECT_EQ(layout.extentWidth(), double(c.arrangeWidth));
        // The gap is centred on the arrange width.
        EXPECT_EQ(double(layout.pageRects()[1].X), c.arrangeWidth * 0.5 + 5.0);
    }
}

TEST(PdfPageLayout, NoPagesGiveNoRectanglesAndZeroHeight)
{
    // A null list and an empty list behave alike. Arrange reports the final width 700 even though
    // measure gave 0.
    for (auto sizes : {PdfPageLayout::PageSizeList{}, Sizes({})}) {
        PdfPageLayout layout;
        layout.PageSizes(sizes);
        const auto measured = layout.MeasureOverride({700, 900}, kEverything, 5);
        EXPECT_TRUE(layout.pageRects().empty());
        EXPECT_EQ(layout.extentWidth(), 0.0);
        EXPECT_EQ(measured.size.Width, 0.0f);
        EXPECT_EQ(measured.size.Height, 0.0f);
        const auto arranged = layout.ArrangeOverride({700, 900}, kEverything, 5);
        EXPECT_EQ(arranged.size.Width, 700.0f);
        EXPECT_EQ(arranged.size.Height, 0.0f);
        EXPECT_TRUE(arranged.realized.empty());
    }
}

TEST(PdfPageLayout, RectanglesChangeOnlyAtTheNextPass)
{
    PdfPageLayout layout;
    layout.PageSizes(Sizes({{100, 100}}));
    layout.MeasureOverride({500, 0}, kEverything, 1);
    EXPECT_FALSE(layout.needsMeasure());
    // New sizes mark a measure as needed, but pageRects keeps one rectangle until the next
    // MeasureOverride.
    layout.PageSizes(Sizes({{100, 100}, {200, 200}}));
    EXPECT_TRUE(layout.needsMeasure());
    EXPECT_EQ(layout.pageRects().size(), 1u);
    layout.MeasureOverride({500, 0}, kEverything, 2);
    EXPECT_EQ(layout.pageRects().size(), 2u);
    EXPECT_FALSE(layout.needsMeasure());
}

TEST(PdfPageLayout, ColumnCountSetterClampsAndInvalidatesOnlyOnChange)
{
    struct Case {
        int32_t set;
        int32_t stored;
        bool invalidates; // starting from the default 1
    } cases[] = {{0, 1, false}, {-3, 1, false}, {1, 1, false}, {2, 2, true}, {5, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        CountingLayout l;
        l.layout.ColumnCount(c.set);
        EXPECT_EQ(l.layout.ColumnCount(), c.stored);
        EXPECT_EQ(l.invalidations, c.invalidates ? 1 : 0);
        l.layout.ColumnCount(c.set); // the stored value again
        EXPECT_EQ(l.invalidations, c.invalidates ? 1 : 0);
    }
}

TEST(PdfPageLayout, SpacingSetterSanitisesAndIgnoresTinyChanges)
{
    struct Case {
        double set;
        double stored;
        bool invalidates; // starting from the default 10.0
    } cases[] = {
        {std::nan(""), 0.0, true},
        {std::numeric_limits<double>::infinity(), 0.0, true},
        {-std::numeric_limits<double>::infinity(), 0.0, true},
        {-5.0, 0.0, true},
        {10.0005, 10.0, false},
        {10.002, 10.002, true},
        {9.9, 9.9, true},
    };
    // NaN, the infinities and negatives become 0, a change from 10, so they invalidate. 10.0005 is
    // close enough to 10 to be ignored, while 10.002 is stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        CountingLayout l;
        l.layout.Spacing(c.set);
        EXPECT_EQ(l.layout.Spacing(), c.stored);
        EXPECT_EQ(l.invalidations, c.invalidates ? 1 : 0);
    }
}

TEST(PdfPageLayout, PageSizesSetterAlwaysInvalidates)
{
    CountingLayout l;
    const auto sizes = Sizes({{10, 10}});
    // The same pointer twice and null twice each invalidate: four calls give four invalidations.
    l.layout.PageSizes(sizes);
    l.layout.PageSizes(sizes);
    l.layout.PageSizes(nullptr);
    l.layout.PageSizes(nullptr);
    EXPECT_EQ(l.invalidations, 4);
    EXPECT_EQ(l.layout.PageSizes(), nullptr);
}

TEST(PdfPageLayout, ZeroSpacingPlacesPairEdgeToEdge)
{
    PdfPageLayout layout;
    layout.ColumnCount(2);
    layout.Spacing(0);
    layout.PageSizes(Sizes({{300, 100}, {300, 100}, {300, 100}}));
    layout.MeasureOverride({1000, 0}, kEverything, 3);
    const PageRects& r = layout.pageRects();
    // 300 + 300 fits in 1000, so the pair meets at 500, giving X values 200 and 500. The third
    // page is centred at (1000 − 300)/2 = 350, at Y 100.
    ExpectRect(r[0], 200, 0, 300, 100);
    ExpectRect(r[1], 500, 0, 300, 100);
    ExpectRect(r[2], 350, 100, 300, 100);
}
