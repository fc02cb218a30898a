/*
 * Tests for the render-planning helpers. Each table case builds its own TabFixture and TestView,
 * so no state leaks between cases. The view is bound to the tab before any scale level is
 * computed. A case then changes the tab or the view and checks what the helper returns. It also
 * checks what the helper writes into the page records and into view.refreshed. Identity and owner
 * counts of shared bitmaps show which records still hold an image.
 */
#include "RenderFixtures.h"
#include "layout/PdfPageLayout.h"
#include "render/BitmapCache.h"
#include "render/PageBitmaps.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderPlan.h"
#include "render/RenderStatsScope.h"
#include "render/RenderViewState.h"
#include "render/Rotation.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using namespace Lirvo;
using LirvoTest::TabFixture;
using TestView = LirvoTest::TestRenderView;

namespace {

// These feed the cases where a zoom or display scale is unusable and must fall back or give level
// 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each call gives a new shared image, so tests tell bitmaps apart by pointer and count holders
// with use_count. Pixel contents are never read here.
DisplayBitmap Bitmap(int w = 8, int h = 8)
{
    return std::make_shared<const QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

namespace Lirvo {
// Defined in Lirvo so gtest finds them by argument lookup. Failures then print requests as {page,
// priority, distance} and ranges as {firstVisible, lastVisible, keepFrom, keepTo}.
void PrintTo(const RenderRequest& r, std::ostream* os)
{
    *os << "{" << r.pageIndex << ", " << r.priority << ", " << r.distance << "}";
}
void PrintTo(const RenderPlanRange& r, std::ostream* os)
{
    *os << "{" << r.firstVisible << ", " << r.lastVisible << ", " << r.keepFrom << ", " << r.keepTo << "}";
}
} // namespace Lirvo

// ---- BuildRenderPlan -------------------------------------------------------------------------------

TEST(BuildRenderPlan, PlansTable)
{
    // In the single-column cases, visible pages get priority 0 and their distance from the first
    // visible page. Neighbours follow, the page after before the page before, at priority 1 with
    // their distance from the nearest visible page. For example, offset 10600 with a 2500 viewport
    // spans 10600..13100. Pages 10 (10100..11100), 11 and 12 (12120..13120) meet it, while page 13
    // starts at 13130. The keep range then reaches five pages past each side, giving 5..17.
    struct Case {
        const char* name;
        int32_t pages;       // laid out, 800 x 1000 DIP each (rows 1010 apart in one column)
        int32_t columns;
        // Zero or negative gives an empty plan, {0, -1, 0, -1}. A count below the laid-out
        // rectangles limits both the requests and the keep range to that count.
        int32_t pageCount;   // handed to the plan
        // Zero or NaN zoom is treated as 0.01. Offset 101 then maps to 10100, the top of page 10,
        // so page 10 is visible even with a viewport of height 0.
        float zoom;
        double offset;
        double viewport;
        // With zoom 2, offset 12100 becomes 6050, and subtracting the 1000 repeater offset gives
        // 5050. That is the top of page 5 (5 x 1010).
        float repeaterY;
        std::vector<RenderRequest> requests;
        RenderPlanRange range;
    } cases[] = {
        {"no pages", 10, 1, 0, 1, 0, 1000, 0, {}, {0, -1, 0, -1}},
        {"negative page count", 10, 1, -4, 1, 0, 1000, 0, {}, {0, -1, 0, -1}},
        {"no rectangles yet: page 0 then its neighbours", 0, 1, 10, 1, 0, 1000, 0,
         {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}}, {0, 0, 0, 5}},
        {"visible 10..12 of 100", 100, 1, 100, 1, 10600, 2500, 0,
         {{10, 0, 0}, {11, 0, 1}, {12, 0, 2}, {13, 1, 1}, {9, 1, 1}, {14, 1, 2}, {8, 1, 2}}, {10, 12, 5, 17}},
        {"two-page mode, visible 0 and 1 of 3", 3, 2, 3, 1, 0, 500, 0,
         {{0, 0, 0}, {1, 0, 1}, {2, 1, 1}}, {0, 1, 0, 2}},
        // Pairs shrink by 990/1600: rows 618.75 high, 628.75 apart; row 10 starts at 6287.5.
        {"two-page mode in the middle", 40, 2, 40, 1, 6287.5, 500, 0,
         {{20, 0, 0}, {21, 0, 1}, {22, 1, 1}, {19, 1, 1}, {23, 1, 2}, {18, 1, 2}, {24, 1, 3}, {17, 1, 3},
          {25, 1, 4}, {16, 1, 4}},
         {20, 21, 13, 28}},
        {"bottom of a page on the viewport's top", 10, 1, 10, 1, 2010, 5, 0,
         {{1, 0, 0}, {2, 1, 1}, {0, 1, 1}, {3, 1, 2}}, {1, 1, 0, 6}},
        {"top of a page on the viewport's bottom", 10, 1, 10, 1, 0, 1010, 0,
         {{0, 0, 0}, {1, 0, 1}, {2, 1, 1}, {3, 1, 2}}, {0, 1, 0, 6}},
        {"viewport in the gap: the page below", 10, 1, 10, 1, 1002, 5, 0,
         {{1, 0, 0}, {2, 1, 1}, {0, 1, 1}, {3, 1, 2}}, {1, 1, 0, 6}},
        {"viewport below every page: page 0", 3, 1, 3, 1, 50000, 100, 0,
         {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}}, {0, 0, 0, 2}},
        {"zoom 0 counts as 0.01", 100, 1, 100, 0, 101, 0, 0,
         {{10, 0, 0}, {11, 1, 1}, {9, 1, 1}, {12, 1, 2}, {8, 1, 2}}, {10, 10, 5, 15}},
        {"NaN zoom counts as 0.01", 100, 1, 100, std::nanf(""), 101, 0, 0,
         {{10, 0, 0}, {11, 1, 1}, {9, 1, 1}, {12, 1, 2}, {8, 1, 2}}, {10, 10, 5, 15}},
        {"zoom and repeater offset", 100, 1, 100, 2, 2 * (5050 + 1000), 100, 1000,
         {{5, 0, 0}, {6, 1, 1}, {4, 1, 1}, {7, 1, 2}, {3, 1, 2}}, {5, 5, 0, 10}},
        {"fewer pages than rectangles", 100, 1, 5, 1, 50500, 100, 0,
         {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}}, {0, 0, 0, 4}},
        {"end of the document clamps", 20, 1, 20, 1, 19190, 2000, 0,
         {{19, 0, 0}, {18, 1, 1}, {17, 1, 2}}, {19, 19, 14, 19}},
    };
    // Touching edges count as visible. Offset 2010 is page 1's bottom, and a 1010-high viewport
    // from 0 reaches page 1's top. A viewport inside the 10-DIP gap picks the page below it, and
    // one past every page falls back to page 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestView view;
        // With no pages, only the column count is set, so the plan sees no rectangles and starts
        // from page 0.
        if (c.pages > 0)
            view.LayOut(c.pages, {800, 1000}, c.columns);
        else
            view.layout.ColumnCount(c.columns);
        view.zoom = c.zoom;
        view.verticalOffset = c.offset;
        view.viewportHeight = c.viewport;
        view.repeaterOffsetY = c.repeaterY;
        const RenderPlan plan = BuildRenderPlan(view, c.pageCount);
        EXPECT_EQ(plan.requests, c.requests);
        EXPECT_EQ(plan.range, c.range);
        // Checked for every case: no request may fall outside the keep range it is planned with.
        for (const RenderRequest& r : plan.requests) {
            EXPECT_GE(r.pageIndex, plan.range.keepFrom);
            EXPECT_LE(r.pageIndex, plan.range.keepTo);
        }
    }
}

// ---- ComputePageScaleLevel -------------------------------------------------------------------------

TEST(ComputePageScaleLevel, WantedLevelFollowsSlotZoomAndDisplayScale)
{
    // A 612 x 792 pt page in an 816 x 1056 DIP slot: fit = 814/816, so target = fit x 4/3 x zoom x
    // scale x 1.25.
    struct Case {
        double zoom;
        // nullopt stands for no window. It and the NaN, negative and infinite scales all give the
        // same level as scale 1.
        std::optional<double> displayScale;
        // 90 and -270 turn both the page and its slot, so the fit and the level stay as at 0. The
        // 180 case differs only through its zoom of 0.5.
        int32_t rotation;
        ScaleLevel level;
    } cases[] = {
        {1.0, 1.0, 0, 17196},           // target 1.6626: level of 1.6875
        {2.0, 1.5, 0, 17221},           // target 4.9877: level of 5.0
        {10.0, 1.0, 0, 17224},          // target 16.6: too large, the fitting search gives 5.75
        {1.0, std::nullopt, 0, 17196},  // no window: scale 1
        {1.0, kNaN, 0, 17196},          // unusable display scale: 1
        {1.0, -2.0, 0, 17196},
        {1.0, kInf, 0, 17196},
        {1.0, 1.0, 90, 17196},          // rotated page in a rotated slot: same fit
        {1.0, 1.0, -270, 17196},
        {0.5, 1.0, 180, 17180},         // target 0.8313: level of 0.84375
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.rotation);
        TabFixture fx;
        fx.tab->appliedZoom = c.zoom;
        fx.tab->rotation = c.rotation;
        TestView view;
        view.rasterizationScale = c.displayScale;
        view.Bind(*fx.tab);
        // Page 2 of the fixture. Every case asks about the same page, so only zoom, scale and
        // rotation move the level.
        EXPECT_EQ(ComputePageScaleLevel(view, *fx.tab, 2), c.level);
    }
}

TEST(ComputePageScaleLevel, NotRenderedCases)
{
    struct Case {
        const char* name;
        // Captureless lambdas convert to this function pointer. Each one makes a single change
        // that must bring the level to 0.
        void (*change)(TestView&, PdfTabInfo&);
        int32_t index;
    } cases[] = {
        {"tab not shown", [](TestView& v, PdfTabInfo&) { v.shown = nullptr; }, 0},
        {"tab rotated since the layout was built", [](TestView&, PdfTabInfo& t) { t.rotation = 90; }, 0},
        {"negative index", [](TestView&, PdfTabInfo&) {}, -1},
        {"index past the records", [](TestView&, PdfTabInfo&) {}, 6},
        {"record without a slot", [](TestView&, PdfTabInfo& t) { t.pages.emplace_back(t.pages[0]); }, 6},
        {"zero-width page", [](TestView&, PdfTabInfo& t) { t.pages[0].bounds.x1 = t.pages[0].bounds.x0; }, 0},
        {"NaN bounds", [](TestView&, PdfTabInfo& t) { t.pages[0].bounds.y1 = NAN; }, 0},
        {"zero zoom", [](TestView&, PdfTabInfo& t) { t.appliedZoom = 0; }, 0},
        {"negative zoom", [](TestView&, PdfTabInfo& t) { t.appliedZoom = -1; }, 0},
        {"NaN zoom", [](TestView&, PdfTabInfo& t) { t.appliedZoom = kNaN; }, 0},
        {"infinite zoom", [](TestView&, PdfTabInfo& t) { t.appliedZoom = kInf; }, 0},
        {"tiny zoom has no usable level", [](TestView&, PdfTabInfo& t) { t.appliedZoom = 1e-300; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabFixture fx;
        TestView view;
        view.Bind(*fx.tab);
        // Page 0 must have a level before the change, so the 0 checked afterwards comes from the
        // change alone.
        ASSERT_GT(ComputePageScaleLevel(view, *fx.tab, 0), 0);
        c.change(view, *fx.tab);
        EXPECT_EQ(ComputePageScaleLevel(view, *fx.tab, c.index), 0);
    }
}

// A 1- or 2-DIP-wide slot gives level 0. The layout is built directly from one page size, measured
// at width 1000 in one column, and the tab is marked shown without Bind.
TEST(ComputePageScaleLevel, SlotOfTwoUnitsOrLessIsNotRendered)
{
    for (float side : {1.0f, 2.0f}) {
        TabFixture fx(1, {0, 0, 612, 792});
        TestView view;
        view.shown = fx.tab.get();
        view.layout.PageSizes(std::make_shared<const std::vector<LayoutSize>>(1, LayoutSize{side, 500}));
        view.layout.MeasureOverride({1000, 0}, {}, 1);
        EXPECT_EQ(ComputePageScaleLevel(view, *fx.tab, 0), 0) << side;
    }
}

// ---- ReleasePageBitmaps ----------------------------------------------------------------------------

TEST(ReleasePageBitmaps, ReleasesOutsideTheRangeAndResetsFailures)
{
    // Bitmaps are released whether or not the tab is shown. Only the pages reported to the view
    // differ: none are reported when it is hidden.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        TabFixture fx;
        PdfTabInfo& tab = *fx.tab;
        TestView view;
        view.Bind(tab);
        if (!shown)
            view.shown = nullptr;
        const DisplayBitmap bitmap = Bitmap();
        // Marks a page as showing the shared bitmap at a level and generation, the state a
        // finished render would leave.
        auto show = [&](PageRecord& p) {
            p.bitmap = bitmap;
            p.hasBitmap = true;
            p.state = PageRenderState::Rendered;
            p.bitmapScaleLevel = 17196;
            p.bitmapGeneration = 3;
        };
        show(tab.pages[0]);
        tab.pages[1].state = PageRenderState::Failed;
        tab.pages[1].bitmapScaleLevel = 17196;
        tab.pages[2].state = PageRenderState::Rendering;
        tab.pages[2].renderInFlight = true;
        show(tab.pages[4]);                    // inside the kept range
        // Page 5 shows a bitmap and also has a render in flight. Releasing it must drop the bitmap
        // but keep the in-flight level 17200.
        show(tab.pages[5]);                    // showing a bitmap while another level renders
        tab.pages[5].renderInFlight = true;
        tab.pages[5].inFlightScaleLevel = 17200;

        // The keep range is 3..4. Pages 0 and 5 lose their bitmaps, failed page 1 is reset so it
        // can render again, and page 2's Rendering state is left alone.
        ReleasePageBitmaps(view, tab, 3, 4);

        for (int i : {0, 5}) {
            EXPECT_FALSE(tab.pages[i].hasBitmap) << i;
            EXPECT_EQ(tab.pages[i].bitmap, nullptr) << i;
            EXPECT_EQ(tab.pages[i].state, PageRenderState::NotRendered) << i;
            EXPECT_EQ(tab.pages[i].bitmapScaleLevel, 0) << i;
            EXPECT_EQ(tab.pages[i].bitmapGeneration, 3) << i; // never touched here
        }
        EXPECT_TRUE(tab.pages[5].renderInFlight);
        EXPECT_EQ(tab.pages[5].inFlightScaleLevel, 17200);
        EXPECT_EQ(tab.pages[1].state, PageRenderState::NotRendered);
        EXPECT_EQ(tab.pages[1].bitmapScaleLevel, 0);
        EXPECT_EQ(tab.pages[2].state, PageRenderState::Rendering);
        EXPECT_EQ(tab.pages[3].state, PageRenderState::NotRendered);
        EXPECT_TRUE(tab.pages[4].hasBitmap);
        EXPECT_EQ(tab.pages[4].bitmap, bitmap);
        // One owner is the local variable, the other is page 4.
        EXPECT_EQ(bitmap.use_count(), 2); // only page 4 still holds it
        // Only pages whose shown state changed are refreshed. Page 1 is refreshed because its
        // Failed state was reset.
        EXPECT_EQ(view.refreshed, (shown ? std::vector<int32_t>{0, 1, 5} : std::vector<int32_t>{}));
    }
}

TEST(ReleasePageBitmaps, EmptyRangeReleasesEveryPage)
{
    TabFixture fx(3);
    TestView view;
    view.Bind(*fx.tab);
    for (PageRecord& p : fx.tab->pages) {
        p.bitmap = Bitmap();
        p.hasBitmap = true;
        p.state = PageRenderState::Rendered;
    }
    // keepTo below keepFrom makes the range empty, so every page counts as outside it.
    ReleasePageBitmaps(view, *fx.tab, 0, -1);
    for (const PageRecord& p : fx.tab->pages)
        EXPECT_FALSE(p.hasBitmap);
    EXPECT_EQ(view.refreshed, (std::vector<int32_t>{0, 1, 2}));
}

// ---- ApplyPageBitmap -------------------------------------------------------------------------------

TEST(ApplyPageBitmap, AppliesAWantedBitmap)
{
    TabFixture fx;
    PdfTabInfo& tab = *fx.tab;
    TestView view;
    view.Bind(tab);
    // Raising the generation to 5 lets the test tell the stamp on the applied bitmap apart from
    // the in-flight generation 4.
    while (tab.generation.load() < 5)
        tab.generation.advance();
    const DisplayBitmap old = Bitmap();
    tab.pages[2].bitmap = old;
    tab.pages[2].hasBitmap = true;
    tab.pages[2].renderInFlight = true;
    tab.pages[2].inFlightGeneration = 4;
    // The level is computed from the same view and tab, so it is the one ApplyPageBitmap will
    // accept.
    const ScaleLevel level = ComputePageScaleLevel(view, tab, 2);
    ASSERT_GT(level, 0);

    const DisplayBitmap fresh = Bitmap();
    EXPECT_TRUE(ApplyPageBitmap(view, tab, 2, fresh, level));
    const PageRecord& page = tab.pages[2];
    EXPECT_EQ(page.bitmap, fresh);
    EXPECT_TRUE(page.hasBitmap);
    EXPECT_EQ(page.state, PageRenderState::Rendered);
    EXPECT_EQ(page.bitmapScaleLevel, level);
    EXPECT_EQ(page.bitmapGeneration, 5);
    EXPECT_TRUE(page.renderInFlight); // in-flight fields are the pump's
    EXPECT_EQ(page.inFlightGeneration, 4);
    // Only the local still holds the old bitmap, so applying the fresh one replaced the page's
    // reference.
    EXPECT_EQ(old.use_count(), 1);
    EXPECT_EQ(view.refreshed, (std::vector<int32_t>{2}));
}

TEST(ApplyPageBitmap, RefusesWhatIsNoLongerWanted)
{
    struct Case {
        const char* name;
        void (*change)(TestView&, PdfTabInfo&);
        int32_t index;
        // Offset 1 makes the level differ from the wanted one by one step.
        int levelOffset; // added to the wanted level
        bool nullBitmap;
    } cases[] = {
        {"window closing", [](TestView& v, PdfTabInfo&) { v.closing = true; }, 1, 0, false},
        {"another level", [](TestView&, PdfTabInfo&) {}, 1, 1, false},
        {"zoom settled elsewhere", [](TestView&, PdfTabInfo& t) { t.appliedZoom = 2; }, 1, 0, false},
        {"tab not shown", [](TestView& v, PdfTabInfo&) { v.shown = nullptr; }, 1, 0, false},
        {"rotated since the layout was built", [](TestView&, PdfTabInfo& t) { t.rotation = 270; }, 1, 0, false},
        {"negative index", [](TestView&, PdfTabInfo&) {}, -1, 0, false},
        {"index past the pages", [](TestView&, PdfTabInfo&) {}, 6, 0, false},
        {"no bitmap", [](TestView&, PdfTabInfo&) {}, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabFixture fx;
        PdfTabInfo& tab = *fx.tab;
        TestView view;
        view.Bind(tab);
        // The wanted level is taken before the change, so each change alone must make the bitmap
        // unwanted.
        const ScaleLevel wanted = ComputePageScaleLevel(view, tab, 1);
        ASSERT_GT(wanted, 0);
        c.change(view, tab);
        EXPECT_FALSE(ApplyPageBitmap(view, tab, c.index, c.nullBitmap ? nullptr : Bitmap(), wanted + c.levelOffset));
        // A refused bitmap must leave every record untouched and refresh nothing.
        for (const PageRecord& p : tab.pages) {
            EXPECT_FALSE(p.hasBitmap);
            EXPECT_EQ(p.state, PageRenderState::NotRendered);
        }
        EXPECT_TRUE(view.refreshed.empty());
    }
    TabFixture fx;
    TestView view;
    view.Bind(*fx.tab);
    // Level 0 is refused even when everything else matches.
    EXPECT_FALSE(ApplyPageBitmap(view, *fx.tab, 0, Bitmap(), 0));
}

// ---- FillPagesFromCache ----------------------------------------------------------------------------

TEST(FillPagesFromCache, FillsKeepRangeAtWantedLevelOnly)
{
    TabFixture fx(8);
    PdfTabInfo& tab = *fx.tab;
    // Cache keys are {document, page, rotation, level}. Rotation -270 is looked up as 90, and
    // document 7 is the fixture's.
    tab.rotation = -270; // keys carry 90
    tab.keepFrom = 1;
    tab.keepTo = 5;
    TestView view;
    view.Bind(tab);
    const ScaleLevel level = ComputePageScaleLevel(view, tab, 0);
    ASSERT_GT(level, 0);

    BitmapCache cache;
    std::vector<DisplayBitmap> cached;
    // Every page is cached at the wanted key. Pages 3, 4 and 5 then lose that entry, leaving only
    // near misses at another level, document or rotation.
    for (int32_t page = 0; page < 8; ++page) {
        cached.push_back(Bitmap());
        cache.Put({7, page, 90, level}, cached.back());
    }
    cache.Put({7, 3, 90, level + 1}, Bitmap()); // not the wanted level: never used
    cache.Erase({7, 3, 90, level});
    cache.Put({8, 4, 90, level}, Bitmap());     // another document
    cache.Erase({7, 4, 90, level});
    cache.Put({7, 5, 0, level}, Bitmap());      // another rotation
    cache.Erase({7, 5, 90, level});
    const DisplayBitmap older = Bitmap();
    // A page that already shows a bitmap keeps it, even one at another level.
    tab.pages[2].bitmap = older;                // already shows a bitmap at another level
    tab.pages[2].hasBitmap = true;
    tab.pages[2].state = PageRenderState::Rendered;
    tab.pages[2].bitmapScaleLevel = level - 3;

    FillPagesFromCache(view, cache, tab);

    EXPECT_EQ(tab.pages[1].bitmap, cached[1]);
    EXPECT_EQ(tab.pages[1].state, PageRenderState::Rendered);
    EXPECT_EQ(tab.pages[1].bitmapScaleLevel, level);
    EXPECT_EQ(tab.pages[2].bitmap, older);
    EXPECT_EQ(tab.pages[2].bitmapScaleLevel, level - 3);
    // Pages 0, 6 and 7 lie outside the keep range 1..5. Pages 3, 4 and 5 miss the cache.
    for (int i : {0, 3, 4, 5, 6, 7}) // outside the keep range, or a miss
        EXPECT_FALSE(tab.pages[i].hasBitmap) << i;
    EXPECT_EQ(view.refreshed, (std::vector<int32_t>{1}));
}

TEST(FillPagesFromCache, KeepRangeIsClampedAndNeedsTheShownTab)
{
    TabFixture fx(3);
    PdfTabInfo& tab = *fx.tab;
    // -5..40 is clamped to the three pages 0..2.
    tab.keepFrom = -5;
    tab.keepTo = 40;
    TestView view;
    view.Bind(tab);
    const ScaleLevel level = ComputePageScaleLevel(view, tab, 0);
    BitmapCache cache;
    for (int32_t page = 0; page < 3; ++page)
        cache.Put({7, page, 0, level}, Bitmap());

    // Nothing is filled while the tab is not shown.
    view.shown = nullptr;
    FillPagesFromCache(view, cache, tab);
    EXPECT_FALSE(tab.pages[0].hasBitmap);

    view.shown = &tab;
    FillPagesFromCache(view, cache, tab);
    for (const PageRecord& p : tab.pages)
        EXPECT_TRUE(p.hasBitmap);

    // A new tab's keep range is empty, so nothing is filled even though every page is in the
    // cache.
    TabFixture fresh(3); // a new tab's keep range is empty
    view.Bind(*fresh.tab);
    FillPagesFromCache(view, cache, *fresh.tab);
    for (const PageRecord& p : fresh.tab->pages)
        EXPECT_FALSE(p.hasBitmap);
}

// ---- RenderStatsScope ------------------------------------------------------------------------------

TEST(RenderStatsScope, CompleteClearsOnlyItsOwnInFlightMark)
{
    // The scope is activated for generation 4, level 17196 and rotation 90 on page 3. Complete
    // clears the page's in-flight mark only if all three still match.
    struct Case {
        const char* name;
        int64_t generation;
        ScaleLevel level;
        int32_t rotation;
        bool cleared;
    } cases[] = {
        {"same render", 4, 17196, 90, true},
        {"newer generation launched", 5, 17196, 90, false},
        {"other level launched", 4, 17200, 90, false},
        {"other rotation launched", 4, 17196, 180, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabFixture fx;
        PageRecord& page = fx.tab->pages[3];
        page.renderInFlight = true;
        page.inFlightGeneration = c.generation;
        page.inFlightScaleLevel = c.level;
        page.inFlightRotation = c.rotation;

        RenderStatsScope scope;
        scope.Activate(fx.tab, 3, 4, 17196, 90);
        EXPECT_TRUE(scope.isActive());
        // An active scope holds a share of the tab, and Complete gives it back.
        EXPECT_EQ(fx.tab.use_count(), 2);
        scope.Complete();
        EXPECT_EQ(page.renderInFlight, !c.cleared);
        EXPECT_FALSE(scope.isActive());
        EXPECT_EQ(scope.pageIndex(), -1);
        EXPECT_EQ(fx.tab.use_count(), 1);

        // A second Complete does nothing, even once the page names this render again.
        page.renderInFlight = true;
        page.inFlightGeneration = 4;
        page.inFlightScaleLevel = 17196;
        page.inFlightRotation = 90;
        scope.Complete();
        EXPECT_TRUE(page.renderInFlight);
    }
}

TEST(RenderStatsScope, PageGoneOrScopeDestroyed)
{
    TabFixture fx;
    {
        RenderStatsScope scope;
        scope.Activate(fx.tab, 2, 0, 17196, 0);
        fx.tab->pages[2].renderInFlight = true;
        // The record's own generation and rotation are left as they are. Since the mark clears,
        // they match the scope's 0 and 0.
        fx.tab->pages[2].inFlightScaleLevel = 17196;
    } // an active scope completes when it goes
    EXPECT_FALSE(fx.tab->pages[2].renderInFlight);
    EXPECT_EQ(fx.tab.use_count(), 1);

    RenderStatsScope scope;
    // Page 9 does not exist, so Complete has nothing to clear and only deactivates the scope.
    scope.Activate(fx.tab, 9, 0, 17196, 0); // no such page
    scope.Complete();
    EXPECT_FALSE(scope.isActive());
    RenderStatsScope never;
    never.Complete(); // inactive: nothing
    EXPECT_EQ(never.pageIndex(), -1);
}

// The visible pages always stay and are counted against the room. Neighbours join alternately, the
// page after first, while the running total fits. With room 60 and page 13 costing 35: 10 and 11
// use 20, 12 brings 30 and 9 brings 40. Page 13 would need 75, so the after side stops, while 8
// and 7 bring the total to 60. In the free-pages case, 12, 13 and 14 cost nothing. Pages 9 and 8
// bring 40, and both 15 and 7 would need 50.
TEST(FitKeepRange, KeepsTheVisiblePagesAndThenTheNearestWhileTheirBitmapsFitTheRoom)
{
    // Visible pages 10..11 in a keep range of 5..16; every page wants 10 bytes unless a case says so.
    const RenderPlanRange range{10, 11, 5, 16};
    struct Case {
        const char* name;
        int64_t room;
        std::vector<std::pair<int32_t, int64_t>> sizes; // pages that want another size
        int32_t keepFrom, keepTo;
    } cases[] = {
        {"room for all", 120, {}, 5, 16},
        {"the page after the view joins before the page before it", 30, {}, 10, 12},
        {"then the page before", 40, {}, 9, 12},
        {"the visible pages stay with no room at all", 0, {}, 10, 11},
        {"a side stops at its first page that does not fit", 60, {{13, 35}}, 7, 12},
        {"pages that want nothing cost nothing", 40, {{12, 0}, {13, 0}, {14, 0}}, 8, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also checks that FitKeepRange asks only about pages inside the range it was given.
        const auto bytes = [&](int32_t page) {
            EXPECT_GE(page, range.keepFrom);
            EXPECT_LE(page, range.keepTo);
            for (const auto& [sized, size] : c.sizes)
                if (sized == page)
                    return size;
            return int64_t(10);
        };
        const RenderPlanRange fitted = FitKeepRange(range, bytes, c.room);
        EXPECT_EQ(fitted.firstVisible, range.firstVisible);
        EXPECT_EQ(fitted.lastVisible, range.lastVisible);
        EXPECT_EQ(fitted.keepFrom, c.keepFrom);
        EXPECT_EQ(fitted.keepTo, c.keepTo);
    }
}
