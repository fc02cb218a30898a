/*
 * Event handlers on MainWindow for the tab strip. Loading the strip opens one blank tab and then
 * any file or path waiting from start-up. A selection change first releases the tab being left and
 * empties the page view, then shows the new tab's page number, page count, pages, zoom and scroll
 * position, fills pages from the bitmap cache and starts rendering. TabSwitchGuard keeps
 * isSwitchingTabs set for exactly that switch. Closing a tab advances its generation and erases
 * its cached bitmaps.
 */
#include "platform/DropPanel.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "platform/TabItem.h"
#include "platform/TabStrip.h"
#include "render/PageBitmaps.h"
#include "render/PdfTabInfo.h"
#include "viewer/DisplayScaleTracker.h"
#include "viewer/DocumentIcon.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"
#include "viewer/ZoomSettling.h"

namespace Lirvo {

namespace {

// Ends every selection change, on every path: view changes count again, and a display-scale
// re-render held back during the switch follows.
class TabSwitchGuard {
public:
    // Holds references only, so both the flag and the tracker must outlive the guard.
    TabSwitchGuard(bool& isSwitchingTabs, DisplayScaleTracker& displayScale)
        : flag(isSwitchingTabs), displayScale(displayScale)
    {
        flag = true;
    }
    // Runs on every return from Tabs_SelectionChanged, including the early ones for no item and
    // for a blank tab, and when an exception leaves it.
    ~TabSwitchGuard()
    {
        flag = false;
        if (displayScale.isRerenderPending())
            displayScale.ScheduleDpiRerender();
    }
    // Not copyable, so one guard clears the flag exactly once.
    TabSwitchGuard(const TabSwitchGuard&) = delete;
    TabSwitchGuard& operator=(const TabSwitchGuard&) = delete;

private:
    bool& flag;
    DisplayScaleTracker& displayScale;
};

} // namespace

void MainWindow::Tabs_Loaded()
{
    // A blank tab is always added first. A pending activation file wins over a pending path, and
    // std::exchange empties the member before the open starts.
    Tabs_AddTabButtonClick();
    if (!pendingActivationFile.isEmpty())
        OpenFileAsync(std::exchange(pendingActivationFile, {}));
    else if (!pendingPath.isEmpty())
        OpenPathAsync(std::exchange(pendingPath, {}));
}

void MainWindow::Tabs_AddTabButtonClick()
{
    auto* item = new TabItem(QStringLiteral("New document"), DocumentIcon());
    ui.Tabs->appendItem(item);
    ui.Tabs->setSelectedItem(item);
}

void MainWindow::Tabs_SelectionChanged(TabItem* previous, TabItem* current)
{
    // A zoom render still waiting for the tab being left is cancelled before anything else
    // changes.
    zoomSettling->CancelZoomRender();
    TabSwitchGuard guard(isSwitchingTabs, *displayScale);

    // tabInfo gives no tab for a blank item or a null previous item; then nothing is released.
    if (const std::shared_ptr<PdfTabInfo> left = tabInfo(previous))
        ReleasePageBitmaps(*view, *left, 0, -1);
    view->EmptyPageView();

    if (!current) {
        ui.EmptyTabPanel->setVisible(false);
        DisplayPageNumber(0);
        DisplayPageCount(0);
        return;
    }
    const std::shared_ptr<PdfTabInfo> tab = tabInfo(current);
    // A tab without a document shows the empty panel and resets the zoom to 1.0.
    if (!tab) {
        ui.EmptyTabPanel->setVisible(true);
        DisplayPageNumber(0);
        DisplayPageCount(0);
        ui.PageScroller->changeView(std::nullopt, std::nullopt, 1.0, false);
        return;
    }
    ui.EmptyTabPanel->setVisible(false);
    DisplayPageNumber(tab->currentPage);
    DisplayPageCount(tab->pageCount);
    BindPagesToView(tab->pages);
    ui.PageScroller->changeView(std::nullopt, std::nullopt, double(float(tab->requestedZoom)), false);
    ui.PageScroller->updateLayout();
    // The view shows the page the tab was left at, so the page box and the pages agree.
    ScrollToPage(tab->currentPage, false);
    // Cached bitmaps fill the pages before the render pass starts, so the pass only has to produce
    // what the cache lacks.
    FillPagesFromCache(*view, view->bitmapCache(), *tab);
    // A zoom change cut off when the tab was left is settled again.
    zoomSettling->ScheduleZoomRender(tab, tab->requestedZoom, false);
    RenderPagesAsync();
}

void MainWindow::Tabs_TabCloseRequested(TabItem* item)
{
    // Closing an item not found in tabs, such as a blank tab, only removes the item.
    if (const auto found = tabs.find(item); found != tabs.end()) {
        const std::shared_ptr<PdfTabInfo> tab = found->second;
        if (zoomSettling->pendingTab() == tab)
            zoomSettling->CancelZoomRender();
        // With the generation advanced, RenderPump drops any result still on its way for this tab.
        tab->generation.advance();
        view->bitmapCache().EraseDocument(tab->documentId);
        tabs.erase(found);
    }
    ui.Tabs->removeItem(item);
}

} // namespace Lirvo
