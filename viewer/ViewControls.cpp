/*
 * Toolbar handlers on MainWindow for zoom, rotation and the two-page layout. The zoom buttons step
 * the scroller's zoom through ZoomInStep and ZoomOutStep, keeping the content at the viewport's
 * centre in place. Rotating turns the shown tab a quarter turn, clears every page's bitmap under a
 * new generation, and renders again. The two-page toggle lays the pages out again and scrolls to
 * the row that holds the old current page.
 */
#include "platform/PageScroller.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/PageRows.h"
#include "viewer/PageView.h"
#include "viewer/ZoomSteps.h"

#include <QAbstractButton>

#include <algorithm>

namespace Lirvo {

namespace {

// Moves the scroller to `newZoom` keeping the content point at the viewport's centre where it is.
void ZoomAroundViewportCenter(PageScroller& scroller, float newZoom)
{
    // The current zoom is taken at float precision, the same precision as newZoom.
    const ViewOffsets offsets =
        OffsetsKeepingViewportCenter(double(float(scroller.zoomFactor())), scroller.viewportWidth(),
                                     scroller.viewportHeight(), scroller.horizontalOffset(),
                                     scroller.verticalOffset(), double(newZoom));
    scroller.changeView(offsets.horizontal, offsets.vertical, double(newZoom), true);
}

} // namespace

void MainWindow::ZoomInButton_Click()
{
    if (!ShownTab())
        return;
    const auto zoom = float(ui.PageScroller->zoomFactor());
    const float next = ZoomInStep(zoom);
    // At the top of the step range the step gives no larger value, and then nothing moves.
    if (zoom < next)
        ZoomAroundViewportCenter(*ui.PageScroller, next);
}

void MainWindow::ZoomOutButton_Click()
{
    if (!ShownTab())
        return;
    const auto zoom = float(ui.PageScroller->zoomFactor());
    const float next = ZoomOutStep(zoom);
    if (next < zoom)
        ZoomAroundViewportCenter(*ui.PageScroller, next);
}

void MainWindow::RotateButton_Click()
{
    const std::shared_ptr<PdfTabInfo> tab = ShownTab();
    // Rotation is ignored while a document is loading.
    if (!tab || isLoadingDocument)
        return;
    // Cycles 0, 90, 180, 270 and back to 0.
    tab->rotation = tab->rotation + 90 >= 360 ? 0 : tab->rotation + 90;
    // Each page is stamped with the new generation and set to NotRendered, so results rendered
    // under the old rotation no longer count.
    const int64_t generation = tab->generation.advance();
    for (PageRecord& page : tab->pages) {
        if (page.hasBitmap) {
            page.bitmap.reset();
            page.hasBitmap = false;
        }
        page.state = PageRenderState::NotRendered;
        page.bitmapGeneration = generation;
    }
    BindPagesToView(tab->pages);
    RenderPagesAsync();
}

void MainWindow::TwoPageButton_Click()
{
    const std::shared_ptr<PdfTabInfo> tab = ShownTab();
    const int32_t page = tab ? tab->currentPage : 1;
    isTwoPageMode = !isTwoPageMode;
    ui.TwoPageButton->setChecked(isTwoPageMode);
    if (!tab)
        return; // the mode applies to the next document shown
    BindPagesToView(tab->pages);

    // The row of the new layout that holds the old current page, placed as page navigation does.
    const PageRows rows{tab->pageCount, isTwoPageMode};
    // The row is clamped to the last row. Example: row 2 with a divisor of 2 gives current page 5.
    // An empty document gives row 0 and page 0.
    const int32_t row = rows.count() < 1 ? 0 : std::min(rows.count() - 1, rows.rowOf(page));
    tab->currentPage = rows.count() < 1 ? 0 : row * rows.divisor() + 1;
    DisplayPageNumber(tab->currentPage);
    ui.PageScroller->updateLayout();
    ScrollToRow(rows, row, true);
    RenderPagesAsync();
}

} // namespace Lirvo
