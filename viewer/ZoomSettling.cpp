#include "viewer/ZoomSettling.h"

#include "render/PdfTabInfo.h"

#include <cmath>

namespace Lirvo {

ZoomSettling::ZoomSettling(OneShotTimer& zoomTimer, Host host) : ZoomTimer(zoomTimer), host(std::move(host))
{
    ZoomTimer.setTimeout([this] { ZoomTimer_Tick(); });
}

ZoomSettling::~ZoomSettling()
{
    ZoomTimer.stop();
    ZoomTimer.setTimeout({});
}

void ZoomSettling::ScheduleZoomRender(const std::shared_ptr<PdfTabInfo>& tab, double zoom, bool isIntermediate)
{
    // Not a zoom: a tab rendered at it would show no page at all.
    if (!(zoom > 0) || std::isinf(zoom))
        return;

    const bool changed = zoom != tab->requestedZoom; // a NaN left on the tab counts as a change
    tab->requestedZoom = zoom;
    const std::shared_ptr<PdfTabInfo> pending = pendingZoomTab.lock();

    if (zoom == tab->appliedZoom) {
        // Back where the pages were rendered: nothing to settle for this tab.
        if (pending == tab)
            CancelZoomRender();
        return;
    }

    if (changed || pending != tab) {
        pendingZoomTab = tab;
        isZoomChangeIntermediate = isIntermediate;
        hasZoomTimerElapsed = false;
        ZoomTimer.stop();
        ZoomTimer.start();
        return;
    }

    // The same zoom again: a gesture held past the timer is committed by its final report.
    isZoomChangeIntermediate = isIntermediate;
    CommitZoomRender();
}

void ZoomSettling::ZoomTimer_Tick()
{
    hasZoomTimerElapsed = true;
    CommitZoomRender();
}

void ZoomSettling::CommitZoomRender()
{
    if (!hasZoomTimerElapsed || isZoomChangeIntermediate)
        return;

    const std::shared_ptr<PdfTabInfo> pending = pendingZoomTab.lock();
    const std::shared_ptr<PdfTabInfo> selected = host.selectedDocumentTab();
    // Idle before rendering, so a report made during the render pass starts afresh. A change that
    // cannot apply now is dropped; the tab's next report schedules it again.
    CancelZoomRender();

    if (!host.isLoadingDocument() && pending && pending == selected) {
        pending->appliedZoom = pending->requestedZoom;
        host.renderPages();
    }
}

void ZoomSettling::CancelZoomRender()
{
    ZoomTimer.stop();
    pendingZoomTab.reset();
    isZoomChangeIntermediate = false;
    hasZoomTimerElapsed = false;
}

} // namespace Lirvo
