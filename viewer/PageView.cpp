#include "viewer/PageView.h"

#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "render/PageImagePool.h"
#include "render/PdfTabInfo.h"
#include "render/Rotation.h"
#include "viewer/MemoryBound.h"

#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace Lirvo {

namespace {

constexpr double PointsToDip = 4.0 / 3.0;
// Page sizes beyond this (a huge UserUnit) are clamped, so the strip's extent stays finite and
// exact enough for the scroller.
constexpr double MaximumPageSideDip = 1.0e6;
constexpr double PlaceholderOpacity = 0.65;

float PageSide(double dip)
{
    if (!(dip >= 1.0)) // also NaN
        return 1.0f;
    return float(std::min(dip, MaximumPageSideDip));
}

} // namespace

PageView::PageView(PageScroller& scroller, CoroutineScope& scope, ShownTabFunction shownTab,
                   std::function<bool()> isClosing, RenderPump::BaseContextFunction baseContext)
    : pageScroller(scroller), shownTab(std::move(shownTab)), isClosing(std::move(isClosing)),
      pageRepeater(new PageRepeater(&scroller)), pump(*this, cache, scope, this->shownTab, std::move(baseContext))
{
    pageRepeater->setObjectName(QStringLiteral("PageRepeater"));
    // The scaled copies of the pages in view come and go with every page shown; drawn over the memory
    // of those gone, they take no fresh memory, which costs a page fault per 4 KiB. A copy too large
    // for their room (zoomed in) is drawn over the page bitmaps' memory and kept while shown, as a
    // bitmap is, so it takes none of the room of the page being drawn; the smaller copies kept idle
    // go, as their zoom has been left.
    pageRepeater->setImageSource([copies = PageImagePool::Create(MemoryBound::ScaledCopies),
                                  pages = cache.imagePool()](QSize size) {
        const QImage copy = copies->Take(size.width(), size.height());
        if (!copy.isNull())
            return copy;
        copies->ReleaseIdle();
        QImage large = pages->Take(size.width(), size.height());
        pages->Keep(large);
        return large;
    });
    // A print job that borrows the cache's room gets it from the pages farthest from view, which are
    // drawn again once the job's loan has ended.
    cache.setRoomWanted([this] { pump.RenderPagesAsync(); });
    cache.setRoomReturned([this] { pump.RenderPagesAsync(); });
    pageRepeater->setLayout(&pageLayoutAdapter);
    pageLayout.SetInvalidateMeasureHandler([repeater = QPointer<PageRepeater>(pageRepeater)] {
        if (repeater)
            repeater->invalidateLayout();
    });
    // Direct connections with this view as context: they end with it.
    connect(pageRepeater, &PageRepeater::elementPrepared, this, &PageView::PageRepeater_ElementPrepared);
    connect(pageRepeater, &PageRepeater::elementClearing, this, &PageView::PageRepeater_ElementClearing);
}

PageView::~PageView()
{
    // The repeater is the scroller's child and may outlive this view: it must not reach the layout.
    pageRepeater->setLayout(nullptr);
    pageLayout.SetInvalidateMeasureHandler({});
    cache.Clear();
}

void PageView::BindPagesToView(const std::vector<PageRecord>& pages, bool isTwoPageMode)
{
    const std::shared_ptr<PdfTabInfo> shown = shownTab();
    const int32_t rotation = NormalizeRotation(shown ? shown->rotation : 0);
    const bool swapped = rotation == 90 || rotation == 270;

    auto sizes = std::make_shared<std::vector<LayoutSize>>();
    sizes->reserve(pages.size());
    for (const PageRecord& page : pages) {
        const double dx = std::fabs(double(page.bounds.x1 - page.bounds.x0));
        const double dy = std::fabs(double(page.bounds.y1 - page.bounds.y0));
        const double width = (swapped ? dy : dx) * PointsToDip;
        const double height = (swapped ? dx : dy) * PointsToDip;
        sizes->push_back({PageSide(width), PageSide(height)});
    }

    layoutRotation = rotation;
    pageLayout.ColumnCount(isTwoPageMode ? 2 : 1);
    pageLayout.PageSizes(std::move(sizes));
    pageRepeater->setItemCount(qsizetype(pages.size()));
    pageScroller.updateLayout();

    // Only realised pages have elements; the rest are prepared when they come into view.
    for (const qsizetype index : pageRepeater->realizedIndices()) {
        if (PageElement* element = pageRepeater->tryGetElement(index))
            UpdatePageElement(element, index);
    }
}

void PageView::EmptyPageView()
{
    // The sizes go too: an empty view has no extent, so its offsets return to the top and the next
    // document does not open at the scroll position of the one shown before.
    pageLayout.PageSizes(nullptr);
    pageRepeater->setItemCount(0);
}

void PageView::UpdatePageElement(PageElement* element, int64_t index)
{
    if (!element)
        return;
    const std::shared_ptr<PdfTabInfo> tab = shownTab();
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

void PageView::PageRepeater_ElementPrepared(qsizetype index, PageElement* element)
{
    UpdatePageElement(element, int64_t(index));
}

void PageView::PageRepeater_ElementClearing(PageElement* element)
{
    if (!element)
        return;
    element->setBitmap(nullptr);
    element->setOpacity(PlaceholderOpacity);
}

float PageView::ZoomFactor() const
{
    return float(pageScroller.zoomFactor());
}

double PageView::VerticalOffset() const
{
    return pageScroller.verticalOffset();
}

double PageView::ViewportHeight() const
{
    return pageScroller.viewportHeight();
}

float PageView::RepeaterOffsetY() const
{
    return float(pageRepeater->actualOffset().y());
}

bool PageView::IsShownTab(const PdfTabInfo& tab) const
{
    return shownTab().get() == &tab;
}

std::optional<double> PageView::RasterizationScale() const
{
    const QWindow* handle = pageScroller.window()->windowHandle();
    if (!handle)
        return std::nullopt;
    return handle->devicePixelRatio();
}

void PageView::RefreshPageElement(int32_t index)
{
    if (PageElement* element = pageRepeater->tryGetElement(index))
        UpdatePageElement(element, index);
}

} // namespace Lirvo
