/*
 * Records one launched render so that its page's in-flight mark is cleared exactly once, on
 * completion or on destruction.
 */
#include "render/RenderStatsScope.h"

#include "render/PdfTabInfo.h"

#include <utility>

namespace Lirvo {

RenderStatsScope::~RenderStatsScope()
{
    Complete();
}

void RenderStatsScope::Activate(std::shared_ptr<PdfTabInfo> renderedTab, int32_t pageIndex, int64_t renderGeneration,
                                ScaleLevel renderLevel, int32_t renderRotation)
{
    // The earlier launch is completed before its fields are overwritten.
    Complete();
    tab = std::move(renderedTab);
    page = pageIndex;
    generation = renderGeneration;
    level = renderLevel;
    rotation = renderRotation;
    active = true;
}

void RenderStatsScope::Complete()
{
    // A page index outside the tab's current record list leaves nothing to clear.
    if (active && tab && page >= 0 && size_t(page) < tab->pages.size()) {
        PageRecord& record = tab->pages[size_t(page)];
        if (record.renderInFlight && record.inFlightGeneration == generation && record.inFlightScaleLevel == level
            && record.inFlightRotation == rotation)
            record.renderInFlight = false;
    }
    active = false;
    page = -1;
    // The tab is dropped last, after the record has been written, so it stays alive while the
    // record is touched.
    tab.reset();
}

} // namespace Lirvo
