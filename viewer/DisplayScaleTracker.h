#pragma once

#include "platform/OneShotTimer.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <array>
#include <chrono>
#include <functional>

class QScreen;

namespace Lirvo {

// Page bitmaps are rendered for the device pixel ratio of the screen that shows the window. This
// object watches the top-level window (the root) that hosts the page view, notices when its device
// pixel ratio changes - the window went to another screen, or its screen's scale changed - and once
// the changes have settled asks its owner to re-render. A re-render that falls due while a document
// loads or the tab selection changes is held back; the owner schedules it again when that is over.
//
// Qt 6.4 has no event for a changed device pixel ratio, so every change that can bring one is a
// reason to read it again: the root's screenChanged and ScreenChangeInternal, and its screen's
// dots-per-inch and geometry signals. Equal values are ignored, so a mere resize costs nothing.
//
// UI thread only.
class DisplayScaleTracker : public QObject {
    Q_OBJECT

public:
    // How long a change must stand before the re-render starts; the owner's timer runs this long.
    static constexpr std::chrono::milliseconds RerenderDelay{200};

    struct Host {
        std::function<bool()> isClosing, isLoadingDocument, isSwitchingTabs;
        std::function<void()> rerender; // update the page view's layout at once, then start a render pass
        // Reads a window's scale; empty reads devicePixelRatio(). Tests feed values no screen reports.
        std::function<double(const QWindow&)> scaleOf;
    };

    // Installs RerenderTimer_Tick as the timer's handler.
    DisplayScaleTracker(OneShotTimer& rerenderTimer, Host host);
    ~DisplayScaleTracker() override;

    DisplayScaleTracker(const DisplayScaleTracker&) = delete;
    DisplayScaleTracker& operator=(const DisplayScaleTracker&) = delete;

    // Starts watching `root` (may be null) and schedules a re-render for its scale. Watching the same
    // root again changes nothing.
    void AttachDpiObserver(QWindow* root);
    // Stops watching and drops a re-render not yet run; the last scale is kept.
    void DetachDpiObserver();
    // (Re)starts the settling delay of a re-render, while a root is watched.
    void ScheduleDpiRerender();
    // Something about `sender` changed: schedules a re-render when it is the watched root and its scale
    // now differs from the last one seen.
    void XamlRoot_Changed(QWindow* sender);
    void RerenderTimer_Tick();

    QWindow* observedRoot() const { return observedXamlRoot.data(); }
    double lastRasterizationScale() const { return rasterizationScale; }
    // A re-render is due and has not run yet: scheduled, or held back by a load or tab switch.
    bool isRerenderPending() const { return isDpiRerenderPending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double ScaleOf(const QWindow& window) const;
    // Moves the screen signals over to `screen` (may be null).
    void FollowScreen(QScreen* screen);

    OneShotTimer& RerenderTimer;
    QPointer<QWindow> observedXamlRoot;
    QMetaObject::Connection rootScreenConnection;
    std::array<QMetaObject::Connection, 3> screenConnections;
    double rasterizationScale = 1.0;
    bool isDpiRerenderPending = false;
    Host host;
};

} // namespace Lirvo
