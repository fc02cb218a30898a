#include "platform/PageScroller.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/MainWindowBindings.h"
#include "viewer/PageRows.h"
#include "viewer/ZoomSettling.h"

#include <QAbstractButton>

#include <algorithm>
#include <cmath>

namespace Lirvo {

namespace {

// An animated move glides over at most this many rows, which the render plan's neighbours reach on
// either side of the view. A longer move is made at once: its frames would only show placeholders
// for pages passing by, and the pages at its end could show no sooner than the animation's end.
constexpr double MaximumAnimatedRows = 2.0;

} // namespace

void MainWindow::PageNumberBox_ValueChanged(double newValue)
{
    // An empty entry is NaN; an infinite or out-of-range number is refused rather than converted.
    const double rounded = std::round(newValue);
    const std::shared_ptr<PdfTabInfo> tab = ShownTab();
    const bool namesAnotherPage = tab && tab->pageCount > 1 && std::isfinite(rounded) && rounded >= 1.0
        && rounded <= double(tab->pageCount) && int32_t(rounded) != DisplayPageNumber();
    if (!namesAnotherPage) {
        bindings->Update(); // the entry gives way to the current page again
        return;
    }
    ScrollToPage(int32_t(rounded), true);
}

void MainWindow::ScrollToPage(int32_t page, bool animate)
{
    const std::shared_ptr<PdfTabInfo> tab = ShownTab();
    if (!tab)
        return;
    const PageRows rows{tab->pageCount, isTwoPageMode};
    ScrollToRow(rows, rows.rowOf(page), animate);
}

void MainWindow::ScrollToRow(const PageRows& rows, int32_t row, bool animate)
{
    const double scrollable = ui.PageScroller->scrollableHeight();
    const double offset = rows.offsetOf(row, scrollable);
    // Rows counted as navigation counts them, each an equal share of the scrollable height.
    const double rowsMoved =
        scrollable > 0 ? std::abs(offset - ui.PageScroller->verticalOffset()) / scrollable * (rows.count() - 1) : 0.0;
    ui.PageScroller->changeView(std::nullopt, offset, std::nullopt, animate && rowsMoved <= MaximumAnimatedRows);
}

void MainWindow::NextPageButton_Click(QAbstractButton* sender)
{
    sender->setEnabled(false);
    if (const std::shared_ptr<PdfTabInfo> tab = ShownTab()) {
        const PageRows rows{tab->pageCount, isTwoPageMode};
        const int32_t target = rows.rowOf(tab->currentPage) + 1;
        if (rows.count() > 1 && target < rows.count())
            ScrollToRow(rows, target, true);
    }
    sender->setEnabled(true);
}

void MainWindow::PreviousPageButton_Click(QAbstractButton* sender)
{
    sender->setEnabled(false);
    if (const std::shared_ptr<PdfTabInfo> tab = ShownTab()) {
        const PageRows rows{tab->pageCount, isTwoPageMode};
        const int32_t row = rows.rowOf(tab->currentPage);
        if (rows.count() > 1 && row > 0)
            ScrollToRow(rows, row - 1, true);
    }
    sender->setEnabled(true);
}

void MainWindow::PageScroller_ViewChanged(bool isIntermediate)
{
    if (isSwitchingTabs)
        return;
    const double offset = ui.PageScroller->verticalOffset();
    const double scrollable = ui.PageScroller->scrollableHeight();
    const double viewport = ui.PageScroller->viewportHeight();
    const std::shared_ptr<PdfTabInfo> tab = ShownTab();
    if (!tab)
        return;
    if (!isLoadingDocument) {
        // The zoom as the scroller shows it, in single precision: a zoom restored from the tab comes
        // back as the very value it was stored as.
        zoomSettling->ScheduleZoomRender(tab, double(float(ui.PageScroller->zoomFactor())), isIntermediate);
        RenderPagesAsync();
    }
    if (tab->pageCount <= 0 || !(viewport + scrollable > 0) || !std::isfinite(offset) || !std::isfinite(scrollable))
        return;
    const double ratio = std::clamp(scrollable == 0 ? 0.0 : offset / scrollable, 0.0, 1.0);
    const auto page = int32_t(std::round(double(tab->pageCount - 1) * ratio)) + 1;
    tab->currentPage = page;
    DisplayPageNumber(page);
}

} // namespace Lirvo
