/*
 * Implements the zoomable scroll area. Wheel, pinch, native-gesture and scroll-bar input all lead
 * to applyView, which clamps the offsets to the scrollable range of the zoom, mirrors them into
 * the int scroll bars, emits visibleAreaChanged at once and posts one coalesced viewChanged.
 * Animated changes feed interpolated from/to triples through applyView as intermediate steps, then
 * apply the target as a final step when the animation finishes. endInteraction turns an owed
 * intermediate report into a final one when a drag, gesture, wheel phase or animation ends.
 * Painting and layout are handed to the installed ScrollerContent, and a resize lays the content
 * out again and re-clamps the view.
 */
#include "platform/PageScroller.h"

#include "platform/ScrollerContent.h"

#include <QApplication>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPinchGesture>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Lirvo {

namespace {

// Scroll bars are int-based: beyond this many steps one step stands for several units.
constexpr double MaximumBarRange = 1 << 30;
constexpr double WheelStepPerLine = 16.0; // DIP scrolled per wheel line
constexpr double WheelZoomStep = 1.1;     // zoom factor per wheel notch
// Duration of changeView's animated moves, which run with an OutCubic easing.
constexpr int AnimationMilliseconds = 200;

// NaN, infinities and values at or below 0 all become 0, and the rest are capped; e.g. (-5, 1e12)
// gives 0, (2e12, 1e12) gives 1e12, and +infinity gives 0, not the maximum.
double finiteNonNegative(double value, double maximum)
{
    if (!std::isfinite(value) || value <= 0.0)
        return 0.0;
    return std::min(value, maximum);
}

} // namespace

PageScroller::PageScroller(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Window);
    // The paint event fills its whole rectangle itself; Qt may then move what is painted when the
    // view scrolls, instead of repainting the viewport.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->grabGesture(Qt::PinchGesture);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // Seeded so that onViewportResized acts only when a Resize event reports a size different from
    // this one.
    lastViewportSize_ = viewport()->size();
    for (auto orientation : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
        // Each bar's value moves the view through onScrollBarValueChanged; releasing a dragged
        // slider settles the drag's intermediate reports with a final one.
        connect(bar, &QScrollBar::valueChanged, this,
                [this, orientation](int value) { onScrollBarValueChanged(orientation, value); });
        connect(bar, &QScrollBar::sliderReleased, this, [this] { endInteraction(); });
    }
    // Gives the bars their first range (0 while the extent is empty) and steps derived from the
    // wheel setting.
    syncScrollBars();
}

PageScroller::~PageScroller()
{
    // content_ is cleared before the call, so content() already returns null while the content
    // handles its notification.
    if (ScrollerContent* content = std::exchange(content_, nullptr))
        content->scrollerDestroyed();
}

void PageScroller::setContent(ScrollerContent* content)
{
    // Only a repaint is asked for; the content lays out on updateLayout or on a viewport resize.
    content_ = content;
    viewport()->update();
}

double PageScroller::viewportWidth() const
{
    return viewport()->width();
}

double PageScroller::viewportHeight() const
{
    return viewport()->height();
}

double PageScroller::scrollableWidth() const
{
    // Zoomed content length beyond the viewport; e.g. an extent height of 5000 at zoom 2 in an 800
    // px viewport gives 9200, and content that fits gives 0.
    return std::max(0.0, extent_.width() * zoom_ - viewportWidth());
}

double PageScroller::scrollableHeight() const
{
    return std::max(0.0, extent_.height() * zoom_ - viewportHeight());
}

double PageScroller::originX(double zoom) const
{
    // Left margin that centres narrow content; e.g. a viewport of 1000 and a width of 400 at zoom
    // 1.5 give (1000 − 600) / 2 = 200, and wider content gives 0.
    return std::max(0.0, (viewportWidth() - extent_.width() * zoom) * 0.5);
}

double PageScroller::clampOffset(double offset, double scrollable) const
{
    return std::clamp(offset, 0.0, scrollable);
}

void PageScroller::setExtent(const QSizeF& extent)
{
    const QSizeF clamped(finiteNonNegative(extent.width(), MaximumExtent),
                         finiteNonNegative(extent.height(), MaximumExtent));
    // Compares the clamped values, so passing the same invalid size again (e.g. NaN, stored as 0)
    // does nothing.
    if (clamped == extent_)
        return;
    extent_ = clamped;
    // Offsets keep their value as far as the new range allows.
    if (!applyView(x_, y_, zoom_, false)) {
        // applyView saw no change of offsets or zoom, yet the scrollable range did change, so the
        // bars and the realisation are refreshed anyway.
        syncScrollBars();
        emit visibleAreaChanged();
    }
    viewport()->update(); // the content's place across may have changed with it
}

bool PageScroller::changeView(std::optional<double> horizontalOffset, std::optional<double> verticalOffset,
                              std::optional<double> zoomFactor, bool animate)
{
    auto finite = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
    if (!finite(horizontalOffset) || !finite(verticalOffset) || !finite(zoomFactor))
        return false;
    // Validation comes before stopAnimation, so a refused call leaves a running animation
    // untouched.
    if (zoomFactor && *zoomFactor <= 0.0)
        return false;
    // An absent zoom keeps the current one but is still clamped, so limits narrowed since then
    // take effect here.
    const double zoom = std::clamp(zoomFactor.value_or(zoom_), minimumZoom_, maximumZoom_);
    const double x = horizontalOffset.value_or(x_);
    const double y = verticalOffset.value_or(y_);

    stopAnimation();
    // A hidden scroller jumps straight to the target.
    if (animate && isVisible()) {
        // The start is the current view, which may be a midpoint of the animation just stopped, so
        // a new target continues from where the view stands.
        animationFrom_[0] = x_;
        animationFrom_[1] = y_;
        animationFrom_[2] = zoom_;
        animationTo_[0] = x;
        animationTo_[1] = y;
        animationTo_[2] = zoom;
        // Created once and reused; the lambdas read the from/to arrays, so a restart with new
        // targets needs no new connection.
        if (!animation_) {
            animation_ = new QVariantAnimation(this);
            animation_->setStartValue(0.0);
            animation_->setEndValue(1.0);
            animation_->setDuration(AnimationMilliseconds);
            animation_->setEasingCurve(QEasingCurve::OutCubic);
            connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                // t runs from 0 to 1 with the easing applied; offsets and zoom are interpolated
                // linearly, and applyView clamps the offsets at each frame.
                const double t = value.toDouble();
                if (t >= 1.0)
                    return; // the end is applied by `finished`, as a final change
                auto lerp = [t](double a, double b) { return a + (b - a) * t; };
                applyView(lerp(animationFrom_[0], animationTo_[0]), lerp(animationFrom_[1], animationTo_[1]),
                          lerp(animationFrom_[2], animationTo_[2]), true);
            });
            connect(animation_, &QVariantAnimation::finished, this, [this] {
                // If the last frame already reached the target, applyView changes nothing, and the
                // owed final report comes from endInteraction instead.
                applyView(animationTo_[0], animationTo_[1], animationTo_[2], false);
                endInteraction();
            });
        }
        animation_->start();
        return true;
    }
    applyView(x, y, zoom, false);
    return true;
}

void PageScroller::stopAnimation()
{
    if (animation_ && animation_->state() == QAbstractAnimation::Running) {
        QSignalBlocker block(animation_); // no `finished`: the caller sets the view next
        animation_->stop();
        // Posts the final report owed for the frames already shown; if the caller's next change is
        // intermediate, it overwrites the pending flag before delivery, because reports are
        // coalesced.
        endInteraction();
    }
}

bool PageScroller::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

bool PageScroller::applyView(double x, double y, double zoom, bool intermediate)
{
    const double oldZoom = zoom_;
    // Set before clamping because scrollableWidth/Height read zoom_, so the offsets are clamped to
    // the new zoom's range.
    zoom_ = zoom;
    const double nx = clampOffset(x, scrollableWidth());
    const double ny = clampOffset(y, scrollableHeight());
    if (nx == x_ && ny == y_ && zoom == oldZoom)
        return false;
    // Viewport pixels the content travels; e.g. scrolling y from 100 to 130 gives −30, so the
    // content moves up.
    const QPointF moved(x_ - nx, y_ - ny);
    x_ = nx;
    y_ = ny;
    syncScrollBars();
    emit visibleAreaChanged();
    // A new zoom rescales everything, so the whole viewport is repainted.
    if (zoom == oldZoom)
        repaintMovedContent(moved);
    else
        viewport()->update();
    scheduleViewChanged(intermediate);
    return true;
}

void PageScroller::repaintMovedContent(const QPointF& moved)
{
    // Moved by whole device pixels, what is painted already is moved, and only what came into view is
    // painted: a repaint of the whole viewport on every wheel step cost more than the pages' renders.
    const double ratio = viewport()->devicePixelRatioF();
    // E.g. at a ratio of 1.5, a 3 px move is 4.5 device pixels and is repainted in full, while a 2
    // px move is 3 device pixels and is scrolled; a move as large as the viewport leaves nothing
    // to reuse.
    const auto whole = [](double v) { return v == std::round(v); };
    if (whole(moved.x()) && whole(moved.y()) && whole(moved.x() * ratio) && whole(moved.y() * ratio)
        && std::abs(moved.x()) < viewportWidth() && std::abs(moved.y()) < viewportHeight())
        viewport()->scroll(int(moved.x()), int(moved.y()));
    else
        viewport()->update();
}

void PageScroller::scheduleViewChanged(bool intermediate)
{
    // Only the latest kind is delivered: intermediates followed by a final change report once as
    // final, and a final followed by an intermediate reports as intermediate.
    pendingIntermediate_ = intermediate;
    // An intermediate change leaves a final report owed until endInteraction; a final change
    // settles it.
    owesFinal_ = intermediate;
    // At most one queued call at a time; later changes only update the flag it reads.
    if (emitPosted_)
        return;
    emitPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before emitting, so a slot that changes the view posts a fresh report.
            emitPosted_ = false;
            emit viewChanged(pendingIntermediate_);
        },
        Qt::QueuedConnection);
}

void PageScroller::endInteraction()
{
    // Only intermediate changes leave something owed; after a final change or none, nothing is
    // posted.
    if (owesFinal_)
        scheduleViewChanged(false);
}

void PageScroller::setMinimumZoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0.0)
        return;
    minimumZoom_ = zoom;
    // Keeps minimum ≤ maximum; e.g. a minimum of 4 with a maximum of 3 raises the maximum to 4.
    maximumZoom_ = std::max(maximumZoom_, zoom);
    // Only a zoom out of range is corrected; applyView re-clamps the offsets for it.
    if (zoom_ < minimumZoom_)
        applyView(x_, y_, minimumZoom_, false);
}

void PageScroller::setMaximumZoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0.0)
        return;
    maximumZoom_ = zoom;
    // E.g. a maximum of 0.25 with a minimum of 0.5 lowers the minimum to 0.25.
    minimumZoom_ = std::min(minimumZoom_, zoom);
    if (zoom_ > maximumZoom_)
        applyView(x_, y_, maximumZoom_, false);
}

QRectF PageScroller::visibleContentRect() const
{
    // Inverse mapping of the viewport; with centred content the left edge is negative, e.g. a
    // viewport of 1000 and a width of 400 at zoom 1 give an origin of 300 and x = −300.
    return QRectF((x_ - originX(zoom_)) / zoom_, y_ / zoom_, viewportWidth() / zoom_, viewportHeight() / zoom_);
}

QPointF PageScroller::mapToViewport(const QPointF& p) const
{
    // Scaled by zoom, shifted by the offset, plus the centring margin on the horizontal axis only.
    return QPointF(p.x() * zoom_ - x_ + originX(zoom_), p.y() * zoom_ - y_);
}

QRectF PageScroller::mapRectToViewport(const QRectF& r) const
{
    return QRectF(mapToViewport(r.topLeft()), r.size() * zoom_);
}

QPointF PageScroller::mapToContent(const QPointF& v) const
{
    return QPointF((v.x() + x_ - originX(zoom_)) / zoom_, (v.y() + y_) / zoom_);
}

void PageScroller::zoomAt(const QPointF& viewportPoint, double zoom, bool intermediate)
{
    if (!std::isfinite(zoom) || zoom <= 0.0)
        return;
    // Clamped first, so the anchor is solved for the zoom that is actually applied.
    zoom = std::clamp(zoom, minimumZoom_, maximumZoom_);
    const QPointF anchor = mapToContent(viewportPoint);
    // The content point under the cursor stays under it (as far as the range allows).
    const double x = anchor.x() * zoom + originX(zoom) - viewportPoint.x();
    const double y = anchor.y() * zoom - viewportPoint.y();
    applyView(x, y, zoom, intermediate);
}

void PageScroller::updateLayout()
{
    if (content_)
        content_->layoutContent(*this);
}

int PageScroller::scrollBarScale(Qt::Orientation orientation) const
{
    // barUnit_ comes from syncScrollBars and stays 1 unless the scrollable length exceeds 2^30.
    return int(std::lround(barUnit_[orientation == Qt::Horizontal ? 0 : 1]));
}

void PageScroller::syncScrollBars()
{
    // Stops the setRange/setValue calls below from feeding back into applyView through
    // valueChanged.
    syncingBars_ = true;
    const double scrollable[2] = {scrollableWidth(), scrollableHeight()};
    const double offsets[2] = {x_, y_};
    const double pages[2] = {viewportWidth(), viewportHeight()};
    QScrollBar* bars[2] = {horizontalScrollBar(), verticalScrollBar()};
    for (int i = 0; i < 2; ++i) {
        // E.g. a scrollable length of 4e9 gives about 3.73 content units per step over 2^30 steps.
        const double unit = scrollable[i] > MaximumBarRange ? scrollable[i] / MaximumBarRange : 1.0;
        barUnit_[i] = unit;
        const int maximum = int(std::min(MaximumBarRange, std::ceil(scrollable[i] / unit)));
        const int value = int(std::clamp(std::round(offsets[i] / unit), 0.0, double(maximum)));
        bars[i]->setRange(0, maximum);
        // Steps are at least 1; the single step is one wheel notch of scrolling, as wheelEvent
        // computes it.
        bars[i]->setPageStep(int(std::clamp(pages[i] / unit, 1.0, MaximumBarRange)));
        bars[i]->setSingleStep(
            int(std::clamp(QApplication::wheelScrollLines() * WheelStepPerLine / unit, 1.0, MaximumBarRange)));
        bars[i]->setValue(value);
    }
    syncingBars_ = false;
}

void PageScroller::onScrollBarValueChanged(Qt::Orientation orientation, int value)
{
    // Changes made by syncScrollBars mirror the view and must not move it.
    if (syncingBars_)
        return;
    const bool horizontal = orientation == Qt::Horizontal;
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    const double unit = barUnit_[horizontal ? 0 : 1];
    const double scrollable = horizontal ? scrollableWidth() : scrollableHeight();
    // At the maximum the exact end is used, since the rounded, scaled steps can fall short of it.
    const double offset = value >= bar->maximum() ? scrollable : value * unit;
    stopAnimation();
    // Moves while the slider is held report as intermediate; sliderReleased settles them.
    const bool intermediate = bar->isSliderDown();
    if (horizontal)
        applyView(offset, y_, zoom_, intermediate);
    else
        applyView(x_, offset, zoom_, intermediate);
}

void PageScroller::scrollContentsBy(int, int)
{
    // The offsets are ours (onScrollBarValueChanged); there is no child widget to move.
}

void PageScroller::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // WA_OpaquePaintEvent means every exposed pixel must be painted, so the background goes in
    // first and the content paints over it.
    painter.fillRect(event->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
    if (content_)
        content_->paintContent(painter, *this, event->rect());
}

void PageScroller::wheelEvent(QWheelEvent* event)
{
    // Accepted in every case, so the wheel never reaches parent widgets, even while zooming is
    // disabled.
    event->accept();
    const Qt::ScrollPhase phase = event->phase();
    // A wheel without phases (NoScrollPhase) reports as final at once.
    const bool intermediate =
        phase == Qt::ScrollBegin || phase == Qt::ScrollUpdate || phase == Qt::ScrollMomentum;
    if (event->modifiers() & Qt::ControlModifier) {
        if (!zoomEnabled_)
            return;
        // 120 angle units make one notch, and each notch multiplies the zoom by WheelZoomStep;
        // e.g. two notches up give ×1.21.
        const double notches = !event->angleDelta().isNull() ? event->angleDelta().y() / 120.0
                                                              : event->pixelDelta().y() / 120.0;
        stopAnimation();
        if (notches != 0.0)
            zoomAt(event->position(), zoom_ * std::pow(WheelZoomStep, notches), intermediate);
        if (phase == Qt::ScrollEnd)
            endInteraction();
        return;
    }
    QPointF delta;
    // Pixel deltas are used as they come; otherwise notches are converted, e.g. 120 units with 3
    // lines give 48 DIP.
    if (!event->pixelDelta().isNull())
        delta = event->pixelDelta();
    else
        delta = QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * WheelStepPerLine;
    // Shift turns vertical-only wheel movement into horizontal scrolling.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0.0)
        delta = QPointF(delta.y(), 0.0);
    stopAnimation();
    if (!delta.isNull())
        applyView(x_ - delta.x(), y_ - delta.y(), zoom_, intermediate);
    if (phase == Qt::ScrollEnd)
        endInteraction();
}

bool PageScroller::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize: {
        // The base class handles the resize first; then the view adapts to the new size.
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        onViewportResized();
        return handled;
    }
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            gestureActive_ = true;
            break;
        case Qt::ZoomNativeGesture:
            if (zoomEnabled_) {
                stopAnimation();
                // The gesture's value is a relative change, e.g. 0.1 zooms in by 10% around the
                // gesture's position.
                zoomAt(gesture->position(), zoom_ * (1.0 + gesture->value()), true);
            }
            break;
        case Qt::EndNativeGesture:
            gestureActive_ = false;
            endInteraction();
            break;
        default:
            break;
        }
        // Consumed whether or not zooming is enabled.
        event->accept();
        return true;
    }
    case QEvent::Gesture: {
        auto* gestureEvent = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestureEvent->gesture(Qt::PinchGesture))) {
            if (zoomEnabled_ && (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)) {
                stopAnimation();
                // The pinch centre is global, so it is mapped into viewport coordinates before
                // anchoring.
                const QPointF center = viewport()->mapFromGlobal(pinch->centerPoint().toPoint());
                zoomAt(center, zoom_ * pinch->scaleFactor(), true);
            }
            if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
                endInteraction();
            gestureEvent->accept(pinch);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PageScroller::onViewportResized()
{
    const QSize size = viewport()->size();
    if (size == lastViewportSize_)
        return;
    lastViewportSize_ = size;
    if (inResize_) {
        // A scroll bar appeared or went while we relaid out: finish that first, then again.
        QMetaObject::invokeMethod(this, [this] { updateLayout(); }, Qt::QueuedConnection);
        return;
    }
    // Set while the content lays out and the view is re-clamped, so a resize nested inside that
    // work is deferred above.
    inResize_ = true;
    // Listeners hear the new size before the content lays out for it.
    emit viewportSizeChanged(QSizeF(size));
    updateLayout();
    // A new viewport size changes the scrollable range; if the offsets survive the re-clamp, the
    // bars and the realisation are still refreshed.
    if (!applyView(x_, y_, zoom_, false)) {
        syncScrollBars();
        emit visibleAreaChanged();
    }
    viewport()->update(); // centred content moves with the width
    inResize_ = false;
}

void PageScroller::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // loaded is emitted only when presence_ reports this show as entering a shown window.
    if (presence_.entered(*event))
        emit loaded();
}

void PageScroller::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // unloaded is emitted only when presence_ reports this hide as leaving the window.
    if (presence_.left(*this, *event))
        emit unloaded();
}

} // namespace Lirvo
