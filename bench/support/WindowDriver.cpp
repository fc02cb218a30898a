#include "WindowDriver.h"

#include "platform/TabStrip.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderPlan.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"

#include <QTest>

using namespace Lirvo;

namespace LirvoBench {

bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 120000);
}

std::shared_ptr<PdfTabInfo> Shown(const MainWindow& window)
{
    return window.tabInfo(window.elements().Tabs->selectedItem());
}

std::vector<int32_t> VisiblePages(const MainWindow& window)
{
    std::vector<int32_t> pages;
    const auto tab = Shown(window);
    if (!tab)
        return pages;
    const RenderPlanRange range = BuildRenderPlan(window.pageView(), tab->pageCount).range;
    for (int32_t i = range.firstVisible; i <= range.lastVisible; ++i)
        pages.push_back(i);
    return pages;
}

bool VisiblePagesAtWantedLevel(const MainWindow& window)
{
    const auto tab = Shown(window);
    const std::vector<int32_t> pages = VisiblePages(window);
    if (!tab || pages.empty() || window.isLoading())
        return false;
    for (const int32_t i : pages) {
        const PageRecord& page = tab->pages[size_t(i)];
        if (!page.hasBitmap || page.bitmapScaleLevel != ComputePageScaleLevel(window.pageView(), *tab, i))
            return false;
    }
    return true;
}

} // namespace LirvoBench
