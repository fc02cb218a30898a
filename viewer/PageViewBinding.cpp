/*
 * Sizes the page strip from the document's page bounds and fills in its page elements.
 * BindPagesToView converts each page's bounds from points to DIPs, swapping the sides on a quarter
 * turn, and hands them to pageLayout. It then sets the repeater's item count, lays out the
 * scroller again and refreshes the pages already realised. UpdatePageElement shows a page's bitmap
 * only once the page is rendered, and otherwise a faded placeholder, which is also what a cleared
 * element is left as.
 */
#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "render/PdfTabInfo.h"
#include "render/Rotation.h"
#include "viewer/MainWindow.h"

#include <algorithm>
#include <cmath>

namespace Lirvo {

namespace {

// A point is 1/72 inch and a DIP 1/96 inch, so the factor is 96 / 72.
constexpr double PointsToDip = 4.0 / 3.0;
// Page sizes beyond this (a huge UserUnit) are clamped, so the strip's extent stays finite and
// exact enough for the scroller.
constexpr double MaximumPageSideDip = 1.0e6;
constexpr double PlaceholderOpacity = 0.65;

float PageSide(double dip)
{
    // A side below one DIP becomes 1, and a side of 2.0e6 becomes 1.0e6.
    if (!(dip >= 1.0)) // also NaN
        return 1.0f;
    return float(std::min(dip, MaximumPageSideDip));
}

} // namespace

void MainWindow::BindPagesToView(const std::vector<PageRecord>& pages)
{
    const std::shared_ptr<PdfTabInfo> shown = ShownTab();
    const int32_t rotation = NormalizeRotation(shown ? shown->rotation : 0);
    const bool swapped = rotation == 90 || rotation == 270;

    auto sizes = std::make_shared<std::vector<LayoutSize>>();
    sizes->reserve(pages.size());
    for (const PageRecord& page : pages) {
        const double dx = std::fabs(double(page.bounds.x1 - page.bounds.x0));
        const double dy = std::fabs(double(page.bounds.y1 - page.bounds.y0));
        // Quarter turns swap the sides: a 612 × 792 point page turned 90 degrees lays out as 1056
        // × 816 DIP.
        const double width = (swapped ? dy : dx) * PointsToDip;
        const double height = (swapped ? dx : dy) * PointsToDip;
        sizes->push_back({PageSide(width), PageSide(height)});
    }

    layoutRotation = rotation;
    pageLayout.ColumnCount(isTwoPageMode ? 2 : 1);
    pageLayout.PageSizes(std::move(sizes));
    ui.PageRepeater->setItemCount(qsizetype(pages.size()));
    ui.PageScroller->updateLayout();

    // Only realised pages have elements; the rest are prepared when they come into view.
    for (const qsizetype index : ui.PageRepeater->realizedIndices()) {
        if (PageElement* element = ui.PageRepeater->tryGetElement(index))
            UpdatePageElement(element, index);
    }
}

void MainWindow::UpdatePageElement(PageElement* element, int64_t index)
{
    if (!element)
        return;
    const std::shared_ptr<PdfTabInfo> tab = ShownTab();
    // With no tab, or an index outside the shown tab's pages, the element gets the placeholder.
    const bool shows = tab && index >= 0 && index < int64_t(tab->pages.size()) && tab->pages[size_t(index)].hasBitmap
        && tab->pages[size_t(index)].state == PageRenderState::Rendered;
    if (!shows) {
        element->setBitmap(nullptr);
        element->setOpacity(PlaceholderOpacity);
        return;
    }
    element->setBitmap(tab->pages[size_t(index)].bitmap);
    element->setOpacity(1.0);
}

void MainWindow::PageRepeater_ElementClearing(PageElement* element)
{
    if (!element)
        return;
    element->setBitmap(nullptr);
    element->setOpacity(PlaceholderOpacity);
}

} // namespace Lirvo
