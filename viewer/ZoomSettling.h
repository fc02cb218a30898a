#pragma once

#include "platform/OneShotTimer.h"

#include <functional>
#include <memory>

namespace Lirvo {

class PdfTabInfo;

// Settles zoom changes between the page scroller and the renderer. While the user zooms, the scroller
// magnifies what it already shows; the tab's render zoom (`appliedZoom`) takes the new value only when
// the change is committed: once the zoom timer (200 ms, the owner's) has run out after the last new
// value and the last report was not an intermediate one of a running gesture.
//
// States: idle (nothing pending, timer stopped), waiting (a tab pending, timer running) and settling (a
// tab pending, timer run out, the last report intermediate: the gesture's final report commits).
//
// UI thread only. The timer is the owner's and must outlive this object, which takes its handler.
class ZoomSettling {
public:
    struct Host {
        std::function<std::shared_ptr<PdfTabInfo>()> selectedDocumentTab; // null when none or an empty tab
        std::function<bool()> isLoadingDocument;
        std::function<void()> renderPages; // starts a render pass
    };

    // Every function of `host` must be set.
    ZoomSettling(OneShotTimer& zoomTimer, Host host);
    ~ZoomSettling(); // stops the timer and takes its handler back

    ZoomSettling(const ZoomSettling&) = delete;
    ZoomSettling& operator=(const ZoomSettling&) = delete;

    // The scroller reports `zoom` for `tab` (not null). A zoom that is not finite and positive is
    // ignored.
    void ScheduleZoomRender(const std::shared_ptr<PdfTabInfo>& tab, double zoom, bool isIntermediate);
    // Applies the pending zoom and renders, when the timer has run out and the last report was final;
    // the pending change ends either way then, but applies only to the selected tab while no document
    // loads.
    void CommitZoomRender();
    // Forgets the pending change, if any, and stops the timer.
    void CancelZoomRender();
    void ZoomTimer_Tick();

    std::shared_ptr<PdfTabInfo> pendingTab() const { return pendingZoomTab.lock(); }
    bool isLastReportIntermediate() const { return isZoomChangeIntermediate; }
    bool hasZoomTimerRunOut() const { return hasZoomTimerElapsed; }

private:
    OneShotTimer& ZoomTimer;
    std::weak_ptr<PdfTabInfo> pendingZoomTab; // weak: a pending change must not keep a closed tab alive
    bool isZoomChangeIntermediate = false;
    bool hasZoomTimerElapsed = false;
    Host host;
};

} // namespace Lirvo
