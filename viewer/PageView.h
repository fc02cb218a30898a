#pragma once

#include "layout/PdfPageLayout.h"
#include "render/BitmapCache.h"
#include "render/PageRecord.h"
#include "render/RenderViewState.h"
#include "viewer/PageLayoutAdapter.h"
#include "viewer/RenderPump.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace Lirvo {

class CoroutineScope;
class PageElement;
class PageRepeater;
class PageScroller;

// The page view of the window: the page scroller with the page repeater it creates on it, the page
// layout that places the pages, the bitmap cache of every open document and the render pump that
// fills it. It shows the pages of whichever tab the window reports as shown, and knows nothing of
// tabs, loading or the window's buttons. UI thread only.
class PageView : public QObject, public RenderViewState {
    Q_OBJECT

public:
    using ShownTabFunction = RenderPump::ShownTabFunction;

    PageView(PageScroller& scroller, CoroutineScope& scope, ShownTabFunction shownTab,
             std::function<bool()> isClosing, RenderPump::BaseContextFunction baseContext);
    ~PageView() override;

    PageScroller& scroller() const { return pageScroller; }
    PageRepeater& repeater() const { return *pageRepeater; }
    BitmapCache& bitmapCache() { return cache; }
    RenderPump& renderPump() { return pump; }

    // Gives the layout the sizes of `pages` (points x 4/3, swapped when the shown tab is turned by 90
    // or 270 degrees) and the column count, the repeater one item per page, lays out at once and
    // refreshes the realised elements.
    void BindPagesToView(const std::vector<PageRecord>& pages, bool isTwoPageMode);
    // No pages: the sizes go too, so the view's offsets return to the top.
    void EmptyPageView();
    // Shows the page's bitmap in `element`, or the placeholder.
    void UpdatePageElement(PageElement* element, int64_t index);

    // RenderViewState
    float ZoomFactor() const override;
    double VerticalOffset() const override;
    double ViewportHeight() const override;
    float RepeaterOffsetY() const override;
    const PdfPageLayout& PageLayout() const override { return pageLayout; }
    int32_t LayoutRotation() const override { return layoutRotation; }
    bool IsShownTab(const PdfTabInfo& tab) const override;
    bool IsClosing() const override { return isClosing(); }
    std::optional<double> RasterizationScale() const override;
    void RefreshPageElement(int32_t index) override;

private:
    void PageRepeater_ElementPrepared(qsizetype index, PageElement* element);
    void PageRepeater_ElementClearing(PageElement* element);

    PageScroller& pageScroller;
    ShownTabFunction shownTab;
    std::function<bool()> isClosing;
    PdfPageLayout pageLayout;
    PageLayoutAdapter pageLayoutAdapter{pageLayout};
    PageRepeater* pageRepeater; // a child of the scroller
    BitmapCache cache;
    RenderPump pump;
    int32_t layoutRotation = 0;
};

} // namespace Lirvo
