// The render pump without a window: a real document, real renders on a real pool, a plain view, and a
// render function that can hold, fail or throw. Most cases change the world while a render is held on
// the worker and check what the pump does with its result.
#include "FailingAllocation.h"
#include "RenderFixtures.h"
#include "WorkerGate.h"
#include "platform/CoroutineScope.h"
#include "platform/UiDispatcher.h"
#include "render/BitmapCache.h"
#include "render/BitmapCacheKey.h"
#include "render/PageRenderer.h"
#include "render/PageScaleLevel.h"
#include "render/RenderGeometry.h"
#include "viewer/RenderPump.h"

#include "support/QtTestApplication.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

using namespace Lirvo;
using LirvoTest::TabFixture;
using LirvoTest::TestRenderView;
using LirvoTest::WorkerGate;

namespace {

constexpr uint64_t DocumentId = 7; // the fixture's

// One pump over one six-page document of 300 x 200 pt pages (400 x 267 DIP): pages 0-2 meet the
// 600-DIP viewport, and the plan reaches pages 3 and 4 as neighbours.
struct PumpHarness {
    // What the render function does on the worker for render call `call` (from 1), before rendering.
    // Returning false makes that render give no bitmap.
    std::function<bool(int32_t index, int call)> onWorker;
    int holdCall = 0; // the render call the gate holds; 0 holds none
    bool pooled = false; // render over the cache's image pool, as the window does

    TabFixture fx;
    TestRenderView view;
    BitmapCache cache;
    UiDispatcher dispatcher;
    QThreadPool pool;
    CoroutineScope scope{dispatcher, pool};
    std::shared_ptr<PdfTabInfo> shown = fx.tab;
    RenderPump pump{view, cache, scope, [this] { return shown; }, [this] { return fx.mu.context(); }};
    WorkerGate gate;
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::map<int32_t, int> rendersOfPage;

    explicit PumpHarness(int32_t pageCount = 6) : fx(pageCount, {0, 0, 300, 200})
    {
        LirvoTest::EnsureApplication();
        view.Bind(*fx.tab, 1000);
        view.viewportHeight = 600;
        pump.setRenderFunction([this](MuPdfClone clone, fz_document* document, int32_t index, const fz_rect& bounds,
                                      ScaleLevel level, int32_t rotation, fz_cookie* cookie) {
            const int call = ++calls;
            {
                std::lock_guard lock(mutex);
                ++rendersOfPage[index];
            }
            if (call == holdCall)
                gate.arriveAndWait();
            if (onWorker && !onWorker(index, call))
                return QImage();
            if (pooled)
                return RenderPageIntoPooledImage(std::move(clone), document, index, bounds, level, rotation, cookie,
                                                 *cache.imagePool());
            return RenderPageToSoftwareBitmap(std::move(clone), document, index, bounds, level, rotation, cookie);
        });
    }
    ~PumpHarness()
    {
        gate.open();
        scope.close(); // before the tab and the context go
    }

    bool WaitUntilIdle() { return QTest::qWaitFor([this] { return !pump.isRunning(); }, 60000); }
    int RendersOf(int32_t page)
    {
        std::lock_guard lock(mutex);
        return rendersOfPage[page];
    }
    PageRecord& Page(int32_t index) { return fx.tab->pages[size_t(index)]; }
    ScaleLevel WantedLevel(int32_t index) const { return ComputePageScaleLevel(view, *fx.tab, index); }
    bool VisiblePagesShownAtWantedLevel()
    {
        for (int32_t i = 0; i <= 2; ++i) {
            const PageRecord& p = Page(i);
            if (p.state != PageRenderState::Rendered || !p.hasBitmap || p.bitmapScaleLevel != WantedLevel(i))
                return false;
        }
        return true;
    }
};

TEST(RenderPump, RendersThePlanOnceAndCachesIt)
{
    PumpHarness h;
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_TRUE(h.VisiblePagesShownAtWantedLevel());
    for (int32_t i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.RendersOf(i), 1) << "every page of the plan once";
        EXPECT_TRUE(h.cache.Lookup({DocumentId, i, 0, h.WantedLevel(i)}));
        EXPECT_FALSE(h.Page(i).renderInFlight);
    }
    EXPECT_EQ(h.RendersOf(5), 0) << "beyond the plan's neighbours";
    // A second start finds everything in place and renders nothing.
    const int before = h.calls.load();
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_EQ(h.calls.load(), before);
}

TEST(RenderPump, StartsDuringARenderCoalesceIntoOneMorePass)
{
    PumpHarness h;
    h.holdCall = 1;
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.gate.waitForArrival());
    for (int i = 0; i < 5; ++i)
        h.pump.RenderPagesAsync();
    EXPECT_TRUE(h.pump.isRunning());
    h.gate.open();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_TRUE(h.VisiblePagesShownAtWantedLevel());
    for (int32_t i = 0; i <= 4; ++i)
        EXPECT_EQ(h.RendersOf(i), 1) << "page " << i << ": the new pass does not render again what it has";
}

// A change made on the UI thread while the first render (page 0) is held on the worker.
TEST(RenderPump, ChangesDuringARenderTable)
{
    struct Case {
        const char* name;
        std::function<void(PumpHarness&)> change;
        bool resultCached;   // the held result went into the cache under the key it was rendered for
        bool newPassFollows; // the pump went on with a new pass by itself
    } cases[] = {
        {"generation advanced (tab closed or reloaded)", [](PumpHarness& h) { h.fx.tab->generation.advance(); },
         false, false},
        {"window closing", [](PumpHarness& h) { h.view.closing = true; }, false, false},
        {"wanted level changed (zoom committed)", [](PumpHarness& h) { h.fx.tab->appliedZoom = 2.0; }, true, true},
        {"rotation changed and pages rebound",
         [](PumpHarness& h) {
             h.fx.tab->rotation = 90;
             h.view.Bind(*h.fx.tab, 1000);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpHarness h;
        h.holdCall = 1;
        const ScaleLevel heldLevel = h.WantedLevel(0);
        h.pump.RenderPagesAsync();
        ASSERT_TRUE(h.gate.waitForArrival());
        c.change(h);
        h.gate.open();
        ASSERT_TRUE(h.WaitUntilIdle());

        EXPECT_EQ(bool(h.cache.Lookup({DocumentId, 0, 0, heldLevel})), c.resultCached);
        EXPECT_FALSE(h.Page(0).renderInFlight) << "the held render was finished";
        if (c.newPassFollows) {
            EXPECT_GT(h.calls.load(), 1);
            EXPECT_TRUE(h.VisiblePagesShownAtWantedLevel()) << "the new pass showed the pages as now wanted";
            EXPECT_EQ(h.Page(0).bitmap->height() > h.Page(0).bitmap->width(), h.fx.tab->rotation == 90)
                << "page 0 shows a render of the tab's current rotation";
        } else {
            EXPECT_EQ(h.calls.load(), 1) << "no new pass without a start";
            EXPECT_FALSE(h.Page(0).hasBitmap) << "the stale result is not shown";
            EXPECT_NE(h.Page(0).state, PageRenderState::Failed) << "a render nobody wanted is no failed page";
        }
    }
}

TEST(RenderPump, PagesLeftBehindLendTheirMemoryToTheNextRendersAndComeBackUnchanged)
{
    PumpHarness h(40);
    h.pooled = true;
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    std::set<const uchar*> leftBehind;
    for (int32_t i = 0; i <= 4; ++i) {
        ASSERT_TRUE(h.Page(i).hasBitmap);
        leftBehind.insert(h.Page(i).bitmap->constBits());
    }
    const QImage firstPage = h.Page(0).bitmap->copy();

    h.view.verticalOffset = 8000; // some thirty pages on
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_FALSE(h.Page(0).hasBitmap);
    int drawnOverOld = 0, far = 0;
    for (const PageRecord& page : h.fx.tab->pages) {
        if (&page - h.fx.tab->pages.data() > 20 && page.hasBitmap) {
            ++far;
            drawnOverOld += leftBehind.count(page.bitmap->constBits()) != 0;
        }
    }
    EXPECT_GE(far, 5);
    EXPECT_EQ(drawnOverOld, 5) << "each page left behind lends its memory to one render";

    h.view.verticalOffset = 0;
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_EQ(h.RendersOf(0), 1) << "back from the cache";
    ASSERT_TRUE(h.Page(0).hasBitmap);
    EXPECT_TRUE(*h.Page(0).bitmap == firstPage);
}

TEST(RenderPump, PagesKeepTheirBitmapsOnlyWhileTheyFitTheCachesRoomLessWhatIsLent)
{
    // Zoomed in so far that each page wants a bitmap of tens of MiB: the keep range's pages would hold
    // far more than the cache's budget.
    PumpHarness h(24);
    h.pooled = true;
    h.fx.tab->appliedZoom = 8.0;
    h.view.zoom = 8.0f;
    const int64_t pageBytes = BitmapBytes(h.Page(0).bounds, 0, h.WantedLevel(0));
    ASSERT_GT(pageBytes * 11, h.cache.budgetBytes()) << "the fixture's keep range does not fit the budget";
    const auto heldBytes = [&] {
        std::set<const QImage*> held;
        for (const PageRecord& page : h.fx.tab->pages)
            if (page.hasBitmap)
                held.insert(page.bitmap.get());
        int64_t bytes = 0;
        for (const QImage* bitmap : held)
            bytes += bitmap->sizeInBytes();
        return bytes;
    };
    const double pageStep = h.view.layout.pageRects()[1].Y * 8.0; // one page, in the zoomed view
    for (int32_t page = 0; page < 20; ++page) {
        SCOPED_TRACE(page);
        h.view.verticalOffset = pageStep * page;
        h.pump.RenderPagesAsync();
        ASSERT_TRUE(h.WaitUntilIdle());
        EXPECT_TRUE(h.Page(page).hasBitmap) << "the visible page shows";
        EXPECT_LE(heldBytes(), h.cache.budgetBytes());
        EXPECT_LE(h.cache.usedBytes(), h.cache.budgetBytes());
    }

    // A print job borrows all but two pages' room: the pages farthest from view let theirs go.
    h.cache.Lend(h.cache.budgetBytes() - 2 * pageBytes);
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_TRUE(h.Page(19).hasBitmap);
    EXPECT_LE(heldBytes(), 2 * pageBytes);
    EXPECT_LE(h.cache.usedBytes() + h.cache.lentBytes(), h.cache.budgetBytes());
    h.cache.Repay(h.cache.lentBytes());
}

TEST(RenderPump, RotatedPassRendersTurnedPages)
{
    PumpHarness h;
    h.fx.tab->rotation = 90;
    h.view.Bind(*h.fx.tab, 1000);
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    ASSERT_TRUE(h.Page(0).hasBitmap);
    EXPECT_GT(h.Page(0).bitmap->height(), h.Page(0).bitmap->width()) << "a landscape page turned upright";
    EXPECT_TRUE(h.cache.Lookup({DocumentId, 0, 90, h.WantedLevel(0)}));
}

TEST(RenderPump, APageWithoutBitmapIsMarkedFailedAndNotTriedAgain)
{
    PumpHarness h;
    h.onWorker = [](int32_t index, int) { return index != 1; };
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    const PageRecord& failed = h.Page(1);
    EXPECT_EQ(failed.state, PageRenderState::Failed);
    EXPECT_FALSE(failed.hasBitmap);
    EXPECT_EQ(failed.bitmapScaleLevel, h.WantedLevel(1));
    EXPECT_EQ(failed.bitmapGeneration, h.fx.tab->generation.load());
    EXPECT_FALSE(h.cache.Lookup({DocumentId, 1, 0, h.WantedLevel(1)}));
    EXPECT_EQ(h.Page(0).state, PageRenderState::Rendered);
    EXPECT_EQ(h.Page(2).state, PageRenderState::Rendered);

    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_EQ(h.RendersOf(1), 1) << "a failed page at the same level and generation is skipped";
}

TEST(RenderPump, AnErrorStopsThePumpUntilTheNextStart)
{
    PumpHarness h;
    h.onWorker = [](int32_t, int call) -> bool {
        if (call == 1)
            throw std::runtime_error("render failure");
        return true;
    };
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle()) << "the pump is idle after the error";
    EXPECT_EQ(h.calls.load(), 1) << "nothing more was rendered in that pass";
    EXPECT_EQ(h.Page(0).state, PageRenderState::Rendering) << "left for the next pass";
    EXPECT_FALSE(h.Page(0).renderInFlight) << "the failed render was finished";

    // The next view change starts it again.
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_TRUE(h.VisiblePagesShownAtWantedLevel());
}

TEST(RenderPump, AWayBackThatCannotBePostedAtFirstStillDeliversTheRender)
{
    PumpHarness h;
    std::atomic<int> calls{0};
    h.pump.setRenderFunction([&calls](MuPdfClone clone, fz_document* document, int32_t index, const fz_rect& bounds,
                                      ScaleLevel level, int32_t rotation, fz_cookie* cookie) {
        QImage image = RenderPageToSoftwareBitmap(std::move(clone), document, index, bounds, level, rotation, cookie);
        if (++calls == 1)
            LirvoTest::FailNextAllocationsOnThisThread(1); // the way back is the next thing to allocate
        return image;
    });
    h.pump.RenderPagesAsync();
    ASSERT_TRUE(h.WaitUntilIdle());
    EXPECT_TRUE(h.VisiblePagesShownAtWantedLevel()) << "the first render was delivered and the pass went on";
    EXPECT_EQ(calls.load(), 5) << "every page of the plan once";
}

TEST(RenderPump, ClosingTheScopeDuringARenderReleasesTheTabWithoutResuming)
{
    auto h = std::make_unique<PumpHarness>();
    h->holdCall = 1;
    h->pump.RenderPagesAsync();
    ASSERT_TRUE(h->gate.waitForArrival());
    h->shown.reset();
    const std::weak_ptr<PdfTabInfo> tab = h->fx.tab;
    EXPECT_GT(tab.use_count(), 1) << "the pass holds the tab";
    h->gate.open();
    h->scope.close(); // drains the pool; the result waits in the queue and is never taken up
    EXPECT_EQ(tab.use_count(), 1) << "only the fixture holds the tab now";
    QCoreApplication::processEvents();
    EXPECT_FALSE(h->Page(0).hasBitmap);
    EXPECT_FALSE(h->cache.Lookup({DocumentId, 0, 0, h->WantedLevel(0)}));
    h.reset();
}

} // namespace
