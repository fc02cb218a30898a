#pragma once

#include "platform/WindowPresence.h"

#include <QAbstractScrollArea>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

class QVariantAnimation;

namespace Lirvo {

class ScrollerContent;

// The zoomable page view. Keeps its own view state in device-independent units, as doubles:
// - the extent: the content's size at zoom 1, set from outside (setExtent);
// - the zoom factor, between minimumZoom and maximumZoom;
// - the offsets: the zoomed content position at the viewport's top-left, from 0 to scrollableWidth /
//   scrollableHeight (extent × zoom − viewport, at least 0).
// Content narrower than the viewport is centred horizontally; vertically it starts at the top.
// The content is never a child widget (widgets end at 16,777,215 px): a ScrollerContent paints the
// visible part; scroll bars run in a scaled integer range when the scrollable length needs it. A move
// by whole device pixels at the same zoom moves what is painted already and has only what came into
// view painted.
//
// Signals: visibleAreaChanged is synchronous, for the content (realisation) after any change of
// offsets, zoom or viewport size. viewChanged is posted and coalesced, as a platform scroller reports:
// intermediate while a scroll bar is dragged, a gesture or wheel phase runs or an animation runs,
// final (false) at the end of each change. A change that leaves the view as it was reports nothing.
//
// UI thread only.
class PageScroller : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(double minimumZoom READ minimumZoom WRITE setMinimumZoom)
    Q_PROPERTY(double maximumZoom READ maximumZoom WRITE setMaximumZoom)
    Q_PROPERTY(bool zoomEnabled READ isZoomEnabled WRITE setZoomEnabled)

public:
    // Largest extent accepted per axis; larger values are clamped so that zoomed positions stay exact
    // enough in double and every conversion to int is bounded.
    static constexpr double MaximumExtent = 1.0e12;

    explicit PageScroller(QWidget* parent = nullptr);
    ~PageScroller() override;

    // Not owned; the content must outlive its installation (or uninstall itself with nullptr).
    void setContent(ScrollerContent* content);
    ScrollerContent* content() const { return content_; }

    double zoomFactor() const { return zoom_; }
    double horizontalOffset() const { return x_; }
    double verticalOffset() const { return y_; }
    double viewportWidth() const;
    double viewportHeight() const;
    QSizeF extent() const { return extent_; }
    double scrollableWidth() const;
    double scrollableHeight() const;

    // Non-finite or negative components become 0, larger than MaximumExtent are clamped. The offsets
    // are clamped into the new range (a change reports a final viewChanged).
    void setExtent(const QSizeF& extent);

    // Moves the view. Absent values stay as they are; the zoom is clamped to the limits and the offsets
    // to the scrollable range of the new zoom. A non-finite value, or a zoom not above 0, refuses the
    // whole call (false, nothing changes). Programmatic zoom works also while zooming is disabled.
    // Animated: intermediate reports while it runs, a final one at its end.
    bool changeView(std::optional<double> horizontalOffset, std::optional<double> verticalOffset,
                    std::optional<double> zoomFactor, bool animate = false);

    double minimumZoom() const { return minimumZoom_; }
    double maximumZoom() const { return maximumZoom_; }
    void setMinimumZoom(double zoom); // ignored unless finite and > 0; the maximum follows if smaller
    void setMaximumZoom(double zoom);

    // Zooming by the user (Ctrl+wheel, pinch). Disabled while a document loads.
    bool isZoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool enabled) { zoomEnabled_ = enabled; }

    // Coordinates. Content coordinates are DIP at zoom 1; viewport coordinates are the viewport's.
    QRectF visibleContentRect() const;
    QPointF mapToViewport(const QPointF& contentPoint) const;
    QRectF mapRectToViewport(const QRectF& contentRect) const;
    QPointF mapToContent(const QPointF& viewportPoint) const;

    // The content lays itself out now (Qt would post it).
    void updateLayout();

    bool isLoaded() const { return presence_.isLoaded(); }
    bool isAnimating() const;
    int scrollBarScale(Qt::Orientation orientation) const; // content units per scroll-bar step, rounded

signals:
    void viewChanged(bool intermediate);
    void visibleAreaChanged();
    void viewportSizeChanged(const QSizeF& size);
    void loaded();   // shown within a window
    void unloaded(); // its window hidden (not merely minimised); hiding a parent inside a shown window keeps it loaded

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double originX(double zoom) const;
    double clampOffset(double offset, double scrollable) const;
    bool applyView(double x, double y, double zoom, bool intermediate);
    // The content moved by `moved` viewport pixels at the same zoom.
    void repaintMovedContent(const QPointF& moved);
    void zoomAt(const QPointF& viewportPoint, double zoom, bool intermediate);
    void scheduleViewChanged(bool intermediate);
    void endInteraction();
    void stopAnimation();
    void syncScrollBars();
    void onScrollBarValueChanged(Qt::Orientation orientation, int value);
    void onViewportResized();

    ScrollerContent* content_ = nullptr;
    QSizeF extent_{0.0, 0.0};
    double zoom_ = 1.0;
    double x_ = 0.0;
    double y_ = 0.0;
    double minimumZoom_ = 0.5;
    double maximumZoom_ = 3.0;
    bool zoomEnabled_ = true;
    double barUnit_[2] = {1.0, 1.0};
    bool syncingBars_ = false;
    bool owesFinal_ = false;
    bool emitPosted_ = false;
    bool pendingIntermediate_ = false;
    bool gestureActive_ = false;
    WindowPresence presence_;
    bool inResize_ = false;
    QSize lastViewportSize_;
    QVariantAnimation* animation_ = nullptr;
    double animationFrom_[3] = {0, 0, 1};
    double animationTo_[3] = {0, 0, 1};
};

} // namespace Lirvo
