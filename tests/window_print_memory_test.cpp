// What a print job's page images take from the bitmap cache's budget, in a real window: beside a full
// cache they take the room of its bitmaps; beside the shown pages' own bitmaps the range of pages kept
// around the view narrows, the pages in view keeping theirs; and the pages let go for the job are drawn
// again once it ends, with nothing scrolled or zoomed.
#include "platform/PageScroller.h"
#include "render/BitmapCache.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderPlan.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"

#include "support/WindowPrintFixture.h"
#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QPageRanges>
#include <QPageSize>
#include <QProgressBar>
#include <QProgressDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// A window whose page view draws its pages zoomed in, and a job sampled sheet by sheet.
class WindowPrintTest : public WindowPrintFixture {
protected:
    // A window on twelve A4 pages zoomed in to 3x, once the pages the pump draws around the view show:
    // their bitmaps take most of the bitmap cache's room.
    void startZoomedIn()
    {
        start(std::vector<QColor>(12, Qt::darkCyan), {0, 0, 595, 842});
        PageScroller& scroller = *window->elements().PageScroller;
        while (scroller.zoomFactor() < 3.0) {
            window->findChild<QAbstractButton*>(QStringLiteral("ZoomInButton"))->click();
            ASSERT_TRUE(WaitFor([&] { return !scroller.isAnimating(); }));
        }
        ASSERT_TRUE(WaitFor([&] { return pagesAroundTheViewDrawn(); }));
    }

    // The pages the render pump draws around the view (those in view and their neighbours) show at the
    // level wanted now, and the pump rests.
    bool pagesAroundTheViewDrawn()
    {
        const auto tab = ShownTab(*window);
        if (window->pageView().renderPump().isRunning() || tab->appliedZoom != tab->requestedZoom)
            return false;
        for (const int32_t page : pagesAroundTheView()) {
            const PageRecord& record = tab->pages[size_t(page)];
            if (!record.hasBitmap || record.bitmapScaleLevel != ComputePageScaleLevel(window->pageView(), *tab, page))
                return false;
        }
        return true;
    }

    std::vector<int32_t> pagesAroundTheView()
    {
        std::vector<int32_t> pages;
        for (const RenderRequest& request : BuildRenderPlan(window->pageView(), ShownTab(*window)->pageCount).requests)
            pages.push_back(request.pageIndex);
        return pages;
    }

    // Prints pages 1 to 3 at 300 dpi on A3 paper: page images so large that the job borrows more room than
    // the pages drawn around a zoomed-in view leave.
    void printOnLargePaper(const QString& output)
    {
        print(output, [](QPrinter& printer) {
            printer.setPageSize(QPageSize(QPageSize::A3));
            printer.setResolution(300);
            QPageRanges ranges;
            ranges.addRange(1, 3);
            printer.setPageRanges(ranges);
        });
    }

    // Calls `sample` once the job has started and after each sheet it prints, until it ends; the job
    // ends without a word to the user.
    void sampleUntilPrinted(const std::function<void()>& sample)
    {
        sample();
        const QProgressDialog* progress = window->findChild<QProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        QObject::connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged, sample);
        ASSERT_TRUE(WaitFor([&] { return printDone(); }));
        EXPECT_TRUE(takeMessage().isEmpty());
    }

};

TEST_F(WindowPrintTest, AJobBesideAFullCacheTakesTheRoomOfItsImagesFromTheCache)
{
    start(std::vector<QColor>(12, Qt::red));
    // Fill the cache to within 1 MiB of its budget with bitmaps of a document no tab shows. One-bit
    // images stand in for page bitmaps: the cache charges 4 bytes a pixel whatever the storage.
    BitmapCache& cache = window->pageView().bitmapCache();
    const auto filler = [](int width, int height) {
        return std::make_shared<const QImage>(width, height, QImage::Format_Mono);
    };
    int32_t next = 0;
    for (; cache.usedBytes() + 4096 * 2048 * 4 <= cache.budgetBytes(); ++next)
        cache.Put({999, next, 0, 1}, filler(4096, 2048));
    for (; cache.usedBytes() + 1024 * 256 * 4 <= cache.budgetBytes(); ++next)
        cache.Put({999, next, 0, 1}, filler(1024, 256));
    ASSERT_GT(cache.usedBytes(), cache.budgetBytes() - (int64_t(1) << 20));

    // A page's image takes at least its 300 x 400 points at 300 dpi (it is enlarged onto the sheet);
    // the job holds two of them beside the encoder's buffers.
    const int64_t pageImageBytes = int64_t(1250) * 1667 * 4;
    int64_t leastRoomLeft = cache.budgetBytes();
    bool withinBudget = true;
    const auto sample = [&] {
        leastRoomLeft = std::min(leastRoomLeft, cache.budgetBytes() - cache.usedBytes());
        withinBudget = withinBudget && cache.usedBytes() + cache.lentBytes() <= cache.budgetBytes();
    };
    print(folder.filePath(QStringLiteral("beside.pdf")), [](QPrinter& printer) { printer.setResolution(300); });
    ASSERT_NO_FATAL_FAILURE(sampleUntilPrinted(sample));
    EXPECT_TRUE(withinBudget) << "the cache and the job shared one budget";
    EXPECT_GT(leastRoomLeft, 2 * pageImageBytes) << "the cache let bitmaps go for the job's images";
    EXPECT_EQ(cache.lentBytes(), 0) << "the room is the cache's again once the job ends";
}

TEST_F(WindowPrintTest, AJobBesideTheShownPagesOwnBitmapsNarrowsTheRangeOfPagesKeptAroundTheView)
{
    startZoomedIn();
    BitmapCache& cache = window->pageView().bitmapCache();
    const auto tab = ShownTab(*window);
    const RenderPlanRange visible = VisibleRange(*window);
    const int32_t keptTo = tab->keepTo;
    ASSERT_GT(cache.usedBytes(), cache.budgetBytes() / 2) << "the shown pages' bitmaps fill the cache";

    bool withinBudget = true, visibleShown = true;
    int32_t narrowestKeepTo = keptTo;
    const auto sample = [&] {
        withinBudget = withinBudget && cache.usedBytes() + cache.lentBytes() <= cache.budgetBytes();
        narrowestKeepTo = std::min(narrowestKeepTo, tab->keepTo);
        for (int32_t page = visible.firstVisible; page <= visible.lastVisible; ++page)
            visibleShown = visibleShown && tab->pages[size_t(page)].hasBitmap;
    };
    printOnLargePaper(folder.filePath(QStringLiteral("beside.pdf")));
    ASSERT_NO_FATAL_FAILURE(sampleUntilPrinted(sample));
    EXPECT_TRUE(withinBudget) << "the shown pages' bitmaps and the job shared one budget";
    EXPECT_LT(narrowestKeepTo, keptTo) << "pages beyond the view let their bitmaps go for the job";
    EXPECT_TRUE(visibleShown) << "the pages in view kept theirs";
}

TEST_F(WindowPrintTest, PagesThatLetTheirBitmapsGoForAJobAreDrawnAgainOnceItEnds)
{
    startZoomedIn();
    const auto tab = ShownTab(*window);
    const RenderPlanRange visible = VisibleRange(*window);
    const std::vector<int32_t> around = pagesAroundTheView();
    std::set<int32_t> letGo;
    const auto sample = [&] {
        for (const int32_t page : around)
            if (!tab->pages[size_t(page)].hasBitmap)
                letGo.insert(page);
    };
    printOnLargePaper(folder.filePath(QStringLiteral("beside.pdf")));
    ASSERT_NO_FATAL_FAILURE(sampleUntilPrinted(sample));
    ASSERT_FALSE(letGo.empty()) << "pages beyond the view let their bitmaps go for the job";

    // Nothing scrolls or zooms: the room coming back is what draws them.
    EXPECT_TRUE(WaitFor([&] { return pagesAroundTheViewDrawn(); })) << "the view renders ahead as before the job";
    EXPECT_EQ(VisibleRange(*window).firstVisible, visible.firstVisible);
    EXPECT_EQ(VisibleRange(*window).lastVisible, visible.lastVisible);
    EXPECT_EQ(pagesAroundTheView(), around);
}

} // namespace
