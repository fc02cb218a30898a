/*
 * Watches one top-level window's device pixel ratio and turns its changes into a single delayed
 * re-render request to the host. AttachDpiObserver records the starting scale and hooks the
 * window's screenChanged signal, its ScreenChangeInternal event and the current screen's DPI and
 * geometry signals. Each of these leads to XamlRoot_Changed, which compares scales and restarts
 * the shared timer. On each tick the host's rerender runs, unless the host is closing, loading or
 * switching tabs; in those cases the pending flag stays set.
 */
#include "viewer/DisplayScaleTracker.h"

#include "render/RenderViewState.h"

#include <QEvent>
#include <QScreen>

namespace Lirvo {

DisplayScaleTracker::DisplayScaleTracker(OneShotTimer& rerenderTimer, Host host)
    : RerenderTimer(rerenderTimer), host(std::move(host))
{
    RerenderTimer.setTimeout([this] { RerenderTimer_Tick(); });
}

DisplayScaleTracker::~DisplayScaleTracker()
{
    DetachDpiObserver();
    // The timer may outlive this object; its handler must not call into it.
    RerenderTimer.setTimeout({});
}

void DisplayScaleTracker::AttachDpiObserver(QWindow* root)
{
    if (host.isClosing() || !root || root == observedXamlRoot)
        return;
    DetachDpiObserver();
    observedXamlRoot = root;
    const double scale = ScaleOf(*root);
    // An unusable reported scale is recorded as 1.0, so the comparison in XamlRoot_Changed always
    // has a usable baseline.
    rasterizationScale = IsUsableRasterizationScale(scale) ? scale : 1.0;

    // On a screen move the screen signals are moved over first, then the new scale is compared.
    rootScreenConnection = connect(root, &QWindow::screenChanged, this, [this](QScreen* screen) {
        FollowScreen(screen);
        XamlRoot_Changed(observedXamlRoot.data());
    });
    root->installEventFilter(this);
    FollowScreen(root->screen());
    // Scheduled even when the scale did not change, so each newly attached root gets one re-render
    // at its scale.
    ScheduleDpiRerender();
}

void DisplayScaleTracker::DetachDpiObserver()
{
    disconnect(rootScreenConnection);
    FollowScreen(nullptr);
    if (observedXamlRoot)
        observedXamlRoot->removeEventFilter(this);
    observedXamlRoot = nullptr;
    // Stopping the timer and clearing the flag drops any re-render still due for the old root.
    RerenderTimer.stop();
    isDpiRerenderPending = false;
}

void DisplayScaleTracker::ScheduleDpiRerender()
{
    if (host.isClosing() || !observedXamlRoot)
        return;
    isDpiRerenderPending = true;
    // A restart, so a burst of changes ends in one re-render.
    RerenderTimer.stop();
    RerenderTimer.start();
}

void DisplayScaleTracker::XamlRoot_Changed(QWindow* sender)
{
    if (host.isClosing() || !sender || sender != observedXamlRoot)
        return;
    const double scale = ScaleOf(*sender);
    // Exact comparison: the ratio is reported, not computed here, and any other value needs new bitmaps.
    if (!IsUsableRasterizationScale(scale) || scale == rasterizationScale)
        return;
    rasterizationScale = scale;
    ScheduleDpiRerender();
}

void DisplayScaleTracker::RerenderTimer_Tick()
{
    // A load or tab switch keeps the flag; the owner schedules again when it is done.
    if (host.isClosing() || !observedXamlRoot || !isDpiRerenderPending || host.isLoadingDocument()
        || host.isSwitchingTabs())
        return;
    // Cleared before rerender runs, so a change that arrives during the re-render can schedule a
    // new one.
    isDpiRerenderPending = false;
    host.rerender();
}

bool DisplayScaleTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal && watched == observedXamlRoot)
        XamlRoot_Changed(observedXamlRoot.data());
    return QObject::eventFilter(watched, event);
}

double DisplayScaleTracker::ScaleOf(const QWindow& window) const
{
    return host.scaleOf ? host.scaleOf(window) : window.devicePixelRatio();
}

void DisplayScaleTracker::FollowScreen(QScreen* screen)
{
    // Old connections are cut before new ones are made, so at most one screen is followed at a
    // time.
    for (QMetaObject::Connection& connection : screenConnections)
        disconnect(connection);
    if (!screen)
        return;
    const auto rootChanged = [this] { XamlRoot_Changed(observedXamlRoot.data()); };
    screenConnections = {
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, rootChanged),
        connect(screen, &QScreen::physicalDotsPerInchChanged, this, rootChanged),
        connect(screen, &QScreen::geometryChanged, this, rootChanged),
    };
}

} // namespace Lirvo
