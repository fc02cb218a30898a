// Zoom, rotation and two pages per row on the real window: a settled zoom renders the pages in view
// at the new resolution; four turns come back to the cached upright bitmaps without rendering; the
// two-page toggle keeps the current page's row; the controls wait while a document loads.
#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "render/PageRenderer.h"
#include "render/PageImagePool.h"
#include "render/PageScaleLevel.h"
#include "viewer/MemoryBound.h"

#include "support/WindowProbe.h"
#include "support/WorkerGate.h"

#include <QAbstractButton>
#include <QWheelEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// Each test builds its own window over a fresh temporary folder. The gate and the render counter
// are shared with callbacks that the window itself invokes.
class WindowZoomTest : public ::testing::Test {
protected:
    // If the temporary folder could not be made, the test fails before any document is written
    // into it.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    void TearDown() override
    {
        // The gate is opened before the window is reset, so a load held at the geometry gate in
        // ControlsWaitWhileADocumentLoads can run on instead of staying blocked while the window
        // is destroyed.
        gate.open();
        window.reset();
    }

    // Starts the window on a document of `pages` pages of `box` and waits until its pages in view show.
    void start(int pages, fz_rect box = {0, 0, 300, 200})
    {
        // The document is written into the per-test folder, so tests never share a file.
        const QString path = folder.filePath(QStringLiteral("doc.pdf"));
        // Every page gets the same colour and the same box. The default box is 300 by 200, a
        // landscape page, which the rotation test relies on.
        WritePagesPdf(QFile::encodeName(path).toStdString(), std::vector<QColor>(size_t(pages), Qt::darkCyan), box);
        window = StartWindow(path);
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, pages) && VisiblePagesShown(*window); }));
        // Waiting for the pages to settle here lets the opening renders finish before the counting
        // function is installed. Afterwards `renders` counts only what the test itself causes.
        ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); }));
        // Count the renders from here on.
        window->pageView().renderPump().setRenderFunction(
            [this](MuPdfClone clone, fz_document* document, int32_t index, const fz_rect& bounds, ScaleLevel level,
                   int32_t rotation, fz_cookie* cookie) {
                // The call is counted, then handed to the ordinary software renderer, so pages
                // still receive real bitmaps.
                ++renders;
                return RenderPageToSoftwareBitmap(std::move(clone), document, index, bounds, level, rotation, cookie);
            });
    }

    // The button is looked up by object name. It returns null if the name is absent, and the tests
    // dereference it without a check.
    QAbstractButton* button(const char* name) { return window->findChild<QAbstractButton*>(QLatin1String(name)); }

    // Every visible page shows a bitmap rendered at the level it is wanted at now.
    bool visiblePagesAtWantedLevel()
    {
        const auto tab = ShownTab(*window);
        const RenderPlanRange range = VisibleRange(*window);
        // There is no tab, or the range is empty (`lastVisible` below `firstVisible`). Either way
        // there is nothing to judge, so the check fails rather than passing vacuously.
        if (!tab || range.lastVisible < range.firstVisible)
            return false;
        for (int32_t i = range.firstVisible; i <= range.lastVisible; ++i) {
            const PageRecord& page = tab->pages[size_t(i)];
            // A page counts only if its bitmap's level equals the level computed for it at this
            // moment. A bitmap left over from before a zoom therefore keeps the wait going.
            if (!page.hasBitmap || page.bitmapScaleLevel != ComputePageScaleLevel(window->pageView(), *tab, i))
                return false;
        }
        return VisiblePagesShown(*window);
    }

    QTemporaryDir folder;
    WorkerGate gate;
    std::unique_ptr<MainWindow> window;
    std::atomic<int> renders{0};
};

TEST_F(WindowZoomTest, ASettledZoomRendersThePagesInViewAtTheNewLevel)
{
    start(4);
    const auto tab = ShownTab(*window);
    const ScaleLevel before = tab->pages[0].bitmapScaleLevel;
    for (int i = 0; i < 3; ++i) {
        button("ZoomInButton")->click();
        // Each click waits for the scroller's animation to end, so the next step starts from the
        // settled zoom rather than a midway value.
        ASSERT_TRUE(WaitFor([&] { return !window->elements().PageScroller->isAnimating(); }));
    }
    const float zoom = float(window->elements().PageScroller->zoomFactor());
    // Three steps of 1.1 from 1.0 give 1.331. The steps are compared in single precision, as the
    // scroller reports them.
    EXPECT_FLOAT_EQ(zoom, 1.0f * 1.1f * 1.1f * 1.1f);
    // The scroller magnifies at once; the tab's render zoom follows once the zoom has settled.
    ASSERT_TRUE(WaitFor([&] { return tab->appliedZoom == double(zoom); }));
    EXPECT_EQ(tab->requestedZoom, double(zoom)) << "the reported zoom is the scroller's, in single precision";
    ASSERT_TRUE(WaitFor([&] { return visiblePagesAtWantedLevel() && VisiblePagesSettled(*window); }));
    // A larger zoom must lead to a strictly higher scale level for the first page than before the
    // clicks.
    EXPECT_GT(tab->pages[0].bitmapScaleLevel, before);
    EXPECT_GT(renders.load(), 0);
}

TEST_F(WindowZoomTest, AScaledCopyTooLargeForItsRoomTakesNoneOfTheRoomOfThePageBeingDrawn)
{
    // The loop below takes twelve steps of 1.1 from 1.0, which lands exactly on the 3.0 cap, as
    // the zoom-steps test shows.
    start(2, {0, 0, 595, 842}); // A4
    for (int i = 0; i < 12; ++i) { // to 3x, where a page's copy is tens of MiB
        button("ZoomInButton")->click();
        ASSERT_TRUE(WaitFor([&] { return !window->elements().PageScroller->isAnimating(); }));
    }
    ASSERT_TRUE(WaitFor([&] { return visiblePagesAtWantedLevel() && VisiblePagesSettled(*window); }));
    const auto* repeater = window->findChild<PageRepeater*>(QStringLiteral("PageRepeater"));
    ASSERT_NE(repeater, nullptr);
    const PageElement* element = repeater->tryGetElement(0);
    ASSERT_NE(element, nullptr);
    // The longer wait gives the large scaled copy time to be built before its size is compared
    // with the bound.
    ASSERT_TRUE(WaitFor([&] { return element->scaledCopy().sizeInBytes() > MemoryBound::ScaledCopies; }, 10000))
        << "a copy of " << element->scaledCopy().sizeInBytes() << " bytes";
    // Nothing is drawn now: the pool's room belongs to the next render and to the memory kept for it.
    EXPECT_EQ(window->pageView().bitmapCache().imagePool()->drawingBytes(), 0u);
}

// This goes from 1.0 to 1.5 and back to 1.0 before the settling interval ends. The applied zoom
// never changes, so no render should be started.
TEST_F(WindowZoomTest, ZoomingBackBeforeTheCommitRendersNothing)
{
    start(2);
    const auto tab = ShownTab(*window);
    PageScroller& scroller = *window->elements().PageScroller;
    ASSERT_TRUE(scroller.changeView(std::nullopt, std::nullopt, 1.5));
    ASSERT_TRUE(WaitFor([&] { return tab->requestedZoom == 1.5; }));
    ASSERT_TRUE(scroller.changeView(std::nullopt, std::nullopt, 1.0));
    ASSERT_TRUE(WaitFor([&] { return tab->requestedZoom == 1.0; }));
    // This sleeps past the settling interval, so a commit that was wrongly still pending would
    // have fired by now.
    QTest::qWait(400); // past the settling interval
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); }));
    EXPECT_EQ(tab->appliedZoom, 1.0);
    EXPECT_EQ(renders.load(), 0);
}

TEST_F(WindowZoomTest, FourTurnsShowTheCachedUprightPagesWithoutRendering)
{
    start(3);
    const auto tab = ShownTab(*window);
    ASSERT_TRUE(tab->pages[0].bitmap);
    // A deep copy is taken, so the comparison at the end is with the pixels as they were, not with
    // a shared image that could change.
    const QImage upright = tab->pages[0].bitmap->copy();
    for (int turn = 1; turn <= 3; ++turn) {
        button("RotateButton")->click();
        // Each click adds 90 degrees, so the turns read 90, 180 and 270.
        EXPECT_EQ(tab->rotation, turn * 90);
        ASSERT_TRUE(WaitFor([&] { return VisiblePagesShown(*window) && VisiblePagesSettled(*window); }));
    }
    // At 270 degrees the 300 by 200 landscape page shows as a bitmap taller than it is wide.
    EXPECT_GT(tab->pages[0].bitmap->height(), tab->pages[0].bitmap->width()) << "a landscape page turned";
    const int rendered = renders.load();
    button("RotateButton")->click();
    // The fourth turn wraps the rotation back to 0 rather than 360.
    EXPECT_EQ(tab->rotation, 0);
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesShown(*window) && VisiblePagesSettled(*window); }));
    // The render count must not move across the fourth turn. The upright bitmaps must come back
    // without a render.
    EXPECT_EQ(renders.load(), rendered) << "the upright bitmaps came from the cache";
    ASSERT_TRUE(tab->pages[0].bitmap);
    EXPECT_TRUE(*tab->pages[0].bitmap == upright);
}

TEST_F(WindowZoomTest, TwoPagesPerRowKeepTheRowOfTheCurrentPage)
{
    start(10);
    const MainWindowElements& ui = window->elements();
    // Page numbers in the box are one-based, so 6 is the sixth of ten pages.
    ui.PageNumberBox->setText(QStringLiteral("6"));
    ui.PageNumberBox->commit();
    ASSERT_TRUE(WaitFor([&] { return window->DisplayPageNumber() == 6 && !ui.PageScroller->isAnimating(); }));

    button("TwoPageButton")->click();
    EXPECT_TRUE(button("TwoPageButton")->isChecked());
    EXPECT_EQ(window->pageView().PageLayout().ColumnCount(), 2);
    // With two columns, rows hold pages 1–2, 3–4 and 5–6. Page 6 therefore moves the display to
    // page 5, the start of its row.
    EXPECT_EQ(window->DisplayPageNumber(), 5) << "page 6 of 10 is in row 2, which starts at page 5";
    EXPECT_EQ(ShownTab(*window)->currentPage, 5);
    ASSERT_TRUE(WaitFor([&] { return !ui.PageScroller->isAnimating(); }));
    const RenderPlanRange range = VisibleRange(*window);
    // `VisibleRange` uses zero-based indices, so indices 4 and 5 are pages 5 and 6.
    EXPECT_LE(range.firstVisible, 4);
    EXPECT_GE(range.lastVisible, 5) << "pages 5 and 6 are in view";

    // The view's own estimate then counts pages over the scroll range (page 6 at the middle of 10).
    const int32_t current = ShownTab(*window)->currentPage;
    button("TwoPageButton")->click();
    EXPECT_EQ(window->pageView().PageLayout().ColumnCount(), 1);
    EXPECT_EQ(window->DisplayPageNumber(), current) << "one page a row keeps the current page";
}

TEST_F(WindowZoomTest, TwoPageModeChosenOnAnEmptyTabAppliesToTheNextDocument)
{
    // The window starts without a document, so the two-page choice is made on an empty tab.
    window = StartWindow();
    ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));
    button("TwoPageButton")->click();
    const QString path = folder.filePath(QStringLiteral("next.pdf"));
    WritePagesPdf(QFile::encodeName(path).toStdString(), std::vector<QColor>(4, Qt::red));
    window->OpenFileAsync(QFile::encodeName(path));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 4); }));
    EXPECT_EQ(window->pageView().PageLayout().ColumnCount(), 2);
    const PageRects& rects = window->pageView().PageLayout().pageRects();
    // Equal Y positions for the first two rects show the first document laid out in two columns.
    EXPECT_EQ(rects[0].Y, rects[1].Y) << "pages 1 and 2 share a row";
}

TEST_F(WindowZoomTest, ControlsWaitWhileADocumentLoads)
{
    start(2);
    const auto shown = ShownTab(*window);
    // The load's geometry step now calls into the gate and blocks there until the gate is opened.
    window->setGeometryGate([this] { gate.arriveAndWait(); });
    const QString path = folder.filePath(QStringLiteral("second.pdf"));
    WritePagesPdf(QFile::encodeName(path).toStdString(), {Qt::red});
    window->OpenFileAsync(QFile::encodeName(path));
    // The test continues only once the load has reached the gate, so every check below runs while
    // loading is certain.
    ASSERT_TRUE(gate.waitForArrival());
    PageScroller& scroller = *window->elements().PageScroller;
    const double zoom = scroller.zoomFactor();
    for (const char* name : {"ZoomInButton", "ZoomOutButton", "RotateButton"}) {
        EXPECT_FALSE(button(name)->isEnabled()) << name;
        // A click on a disabled Qt widget is not delivered. The click still tests that nothing
        // leaks through another route.
        QTest::mouseClick(button(name), Qt::LeftButton);
    }
    EXPECT_FALSE(scroller.isZoomEnabled());
    const QPointF centre = QRectF(scroller.viewport()->rect()).center();
    // This is a Ctrl-modified wheel event with a vertical angle delta of 120, one notch, aimed at
    // the viewport's centre. It stands for the zoom gesture the disabled scroller must ignore.
    QWheelEvent zoomWheel(centre, scroller.viewport()->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroller.viewport(), &zoomWheel);
    QCoreApplication::processEvents();
    EXPECT_EQ(scroller.zoomFactor(), zoom) << "zoomed while loading";
    EXPECT_EQ(shown->rotation, 0) << "rotated while loading";

    // Opening the gate releases the held load so it can finish.
    gate.open();
    ASSERT_TRUE(WaitFor([&] { return !window->isLoading(); }));
    for (const char* name : {"ZoomInButton", "ZoomOutButton", "RotateButton"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    EXPECT_EQ(shown->rotation, 0);
    // The check is repeated on the tab shown after the load, so a rotation that was queued and
    // applied later would also be caught.
    EXPECT_EQ(ShownTab(*window)->rotation, 0) << "a rotation asked for while loading came later";
    EXPECT_EQ(scroller.zoomFactor(), zoom);
}

} // namespace
