/*
 * Realises only the items of a RepeaterLayout near the visible part of a PageScroller, and paints
 * them. The scroller calls layoutContent and paintContent. Layout requests are batched into one
 * queued updateLayout, which sets the scroller's extent and then realises. realize keeps a map
 * from index to PageElement, recycles the elements that left the realisation rectangle through
 * elementClearing, and announces new ones through elementPrepared. Elements ask for repaints of
 * their own rectangle through elementChanged, and their scaled copies take memory from takeImage.
 */
#include "platform/PageRepeater.h"

#include "platform/MappedImage.h"
#include "platform/PageElement.h"
#include "platform/PageScroller.h"
#include "platform/RepeaterLayout.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace Lirvo {

namespace {

// Painting coordinates stay well inside what the raster engine converts to fixed point.
constexpr double PaintLimit = 1.0e6;

// All four edges must be under the limit; callers skip painting rather than pass larger
// coordinates.
bool isPaintable(const QRectF& r)
{
    return std::abs(r.left()) < PaintLimit && std::abs(r.right()) < PaintLimit && std::abs(r.top()) < PaintLimit
        && std::abs(r.bottom()) < PaintLimit;
}

// Paints the element's scaled copy of its bitmap 1:1 in device pixels over the part `shown` of its
// rectangle `area`; false when it has none for this size, and the bitmap is to be scaled as painted.
bool paintScaledCopy(QPainter& painter, PageElement& element, const QRectF& area, const QRectF& shown)
{
    // The copy is asked for in device pixels: an area of 300×400 at a ratio of 2 asks for 600×800,
    // so a high-density screen gets a copy at its own resolution.
    const double ratio = painter.device()->devicePixelRatioF();
    const QRectF device(area.topLeft() * ratio, area.size() * ratio);
    if (!isPaintable(device))
        return false;
    const QImage* copy = element.scaledBitmap(QSize(qRound(device.width()), qRound(device.height())));
    if (!copy)
        return false;
    const QPoint origin(qRound(device.x()), qRound(device.y()));
    // Only the part of the copy under the exposed area is drawn. An empty intersection still
    // counts as painted, so the caller does not fall back to scaling.
    const QRect target = QRect(origin, copy->size()) & QRectF(shown.topLeft() * ratio, shown.size() * ratio).toAlignedRect();
    if (target.isEmpty())
        return true;
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio)); // device pixels: a plain blit
    painter.drawImage(target.topLeft(), *copy, target.translated(-origin));
    painter.restore();
    return true;
}

} // namespace

PageRepeater::PageRepeater(PageScroller* scroller) : QObject(scroller), scroller_(scroller)
{
    setObjectName(QStringLiteral("PageRepeater"));
    scroller_->setContent(this);
    // A change of the visible area during updateLayout is left to that pass, which realises once
    // the extent is set.
    connect(scroller_, &PageScroller::visibleAreaChanged, this, [this] {
        if (!inLayout_)
            realize();
    });
}

PageRepeater::~PageRepeater()
{
    // The content is cleared only when the scroller is still alive (scrollerDestroyed nulls it)
    // and still holds this repeater.
    if (scroller_ && scroller_->content() == this)
        scroller_->setContent(nullptr);
}

void PageRepeater::scrollerDestroyed()
{
    scroller_ = nullptr;
}

void PageRepeater::setLayout(RepeaterLayout* layout)
{
    layout_ = layout;
    invalidateLayout();
}

void PageRepeater::setItemCount(qsizetype count)
{
    // Every realised element is recycled first, since its index may no longer exist; realisation
    // runs again after the posted layout.
    clearAll();
    itemCount_ = std::max<qsizetype>(0, count);
    invalidateLayout();
    if (scroller_)
        scroller_->viewport()->update();
}

void PageRepeater::invalidateLayout()
{
    // Many calls in one turn of the event loop post a single layout. A direct layoutContent in
    // between runs it and clears the flag, so the queued call then does nothing.
    if (layoutPosted_)
        return;
    layoutPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (layoutPosted_)
                updateLayout();
        },
        Qt::QueuedConnection);
}

void PageRepeater::layoutContent(PageScroller&)
{
    updateLayout();
}

void PageRepeater::updateLayout()
{
    layoutPosted_ = false;
    if (!scroller_)
        return;
    // inLayout_ keeps a visibleAreaChanged that setExtent may emit from realising against a
    // half-set layout; realize runs once afterwards.
    inLayout_ = true;
    const QSizeF extent = layout_ ? layout_->layoutItems(scroller_->viewportWidth()) : QSizeF();
    scroller_->setExtent(extent);
    inLayout_ = false;
    realize();
    scroller_->viewport()->update();
}

QRectF PageRepeater::realizationRect() const
{
    if (!scroller_)
        return {};
    const QRectF visible = scroller_->visibleContentRect();
    // Example: a 600-pixel-high view with a margin of 0.5 realises 300 pixels above it and 300
    // below it.
    const double margin = visible.height() * realizationMargin_;
    return visible.adjusted(0.0, -margin, 0.0, margin);
}

void PageRepeater::setRealizationMargin(double viewportHeights)
{
    if (!std::isfinite(viewportHeights) || viewportHeights < 0.0)
        return;
    realizationMargin_ = viewportHeights;
    realize();
}

void PageRepeater::realize()
{
    if (inRealize_) {
        realizeAgain_ = true; // a handler moved the view: run again once this pass has ended
        return;
    }
    inRealize_ = true;
    // Passes never nest: a handler that triggers realize only sets realizeAgain_, and the loop
    // repeats until a pass ends with no such request.
    do {
        realizeAgain_ = false;
        std::vector<qsizetype> wanted;
        const QRectF realization = realizationRect();
        // An empty viewport (hidden, not laid out) realises nothing rather than every item.
        if (layout_ && scroller_ && realization.width() > 0.0 && realization.height() > 0.0) {
            // Only indices that both the item count and the layout have are checked. wanted stays
            // sorted because i only grows, which the binary_search below relies on.
            const qsizetype n = std::min(itemCount_, layout_->rectCount());
            for (qsizetype i = 0; i < n; ++i) {
                if (layout_->isRealized(layout_->itemRect(i), realization))
                    wanted.push_back(i);
            }
        }
        // Clear what is no longer wanted first, so its elements can stand for the new items.
        for (auto it = realized_.begin(); it != realized_.end();) {
            if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
                ++it;
                continue;
            }
            PageElement* element = it->second;
            it = realized_.erase(it);
            recycle(element);
        }
        std::vector<PageElement*> prepared;
        for (qsizetype index : wanted) {
            // An index already realised keeps its element. A new index takes a recycled element
            // when there is one, else a new element owned by elements_.
            if (realized_.count(index))
                continue;
            PageElement* element = nullptr;
            if (!recycled_.empty()) {
                element = recycled_.back();
                recycled_.pop_back();
            } else {
                elements_.push_back(std::make_unique<PageElement>(this));
                element = elements_.back().get();
            }
            element->index_ = index;
            realized_.emplace(index, element);
            prepared.push_back(element);
        }
        for (PageElement* element : prepared) {
            // A handler may have moved the view and recycled an element meanwhile.
            if (element->index_ >= 0 && tryGetElement(element->index_) == element)
                emit elementPrepared(element->index_, element);
        }
    } while (realizeAgain_);
    inRealize_ = false;
}

void PageRepeater::recycle(PageElement* element)
{
    // Handlers of elementClearing still see the element's index and bitmap; clear comes only
    // afterwards.
    emit elementClearing(element);
    element->clear(); // a recycled element never carries a bitmap or its copy into its next use
    recycled_.push_back(element);
}

void PageRepeater::clearAll()
{
    // Each entry is erased before recycling, so a handler looking its index up no longer finds it.
    while (!realized_.empty()) {
        PageElement* element = realized_.begin()->second;
        realized_.erase(realized_.begin());
        recycle(element);
    }
}

PageElement* PageRepeater::tryGetElement(qsizetype index) const
{
    auto it = realized_.find(index);
    return it == realized_.end() ? nullptr : it->second;
}

std::vector<qsizetype> PageRepeater::realizedIndices() const
{
    std::vector<qsizetype> indices;
    indices.reserve(realized_.size());
    for (const auto& entry : realized_)
        indices.push_back(entry.first);
    return indices;
}

void PageRepeater::elementChanged(const PageElement* element)
{
    // An element whose index is unset or past the layout's rectangles has nothing on screen to
    // repaint.
    if (!scroller_ || !layout_ || element->index_ < 0 || element->index_ >= layout_->rectCount())
        return;
    const QRectF area = scroller_->mapRectToViewport(layout_->itemRect(element->index_));
    const QRectF bounds = QRectF(scroller_->viewport()->rect());
    // One pixel of slack on each side covers the pixels a fractional rectangle touches at its
    // edges; only the part inside the viewport is updated.
    const QRectF visible = area.adjusted(-1, -1, 1, 1) & bounds;
    if (!visible.isEmpty())
        scroller_->viewport()->update(visible.toAlignedRect());
}

void PageRepeater::paintContent(QPainter& painter, const PageScroller& scroller, const QRect& exposed)
{
    if (!layout_)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF exposedArea = QRectF(exposed).adjusted(-1, -1, 1, 1);
    const qsizetype rects = layout_->rectCount();
    const QPen border(QColor(200, 200, 200), 1.0);
    for (const auto& [index, element] : realized_) {
        if (index >= rects)
            continue;
        const QRectF area = scroller.mapRectToViewport(layout_->itemRect(index));
        const QRectF shown = area & exposedArea;
        if (shown.isEmpty())
            continue;
        // The white fill and the bitmap both take the element's opacity, so a fading page fades as
        // a whole.
        painter.setOpacity(element->opacity());
        painter.fillRect(shown, Qt::white);
        if (const auto& bitmap = element->bitmap(); bitmap && !bitmap->isNull()) {
            if (paintScaledCopy(painter, *element, area, shown))
                continue;
            // Only the exposed part, in small coordinates, whatever the size of the whole page.
            const double sx = bitmap->width() / area.width();
            // With sx, this maps the shown part back into bitmap pixels: a 1200-pixel-wide bitmap
            // in a 600-wide area gives sx = 2, so a strip 100 pixels in reads from x = 200.
            const double sy = bitmap->height() / area.height();
            const QRectF source((shown.x() - area.x()) * sx, (shown.y() - area.y()) * sy, shown.width() * sx,
                                shown.height() * sy);
            painter.drawImage(shown, *bitmap, source);
        } else if (isPaintable(area)) {
            // Without a bitmap, the placeholder is a white page with a one-pixel grey border,
            // inset half a pixel so the line falls on whole pixels.
            painter.setPen(border);
            painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    // Opacity is reset so that whatever is painted after this call is not faded.
    painter.setOpacity(1.0);
}

QImage PageRepeater::takeImage(QSize size) const
{
    // A copy the source has no room for still gets memory of its own, given back when it goes.
    QImage image = imageSource_ ? imageSource_(size) : QImage();
    // Without a source, or when it gives a null image, the copy is a mapped image in premultiplied
    // ARGB32.
    return image.isNull() ? MappedImage(size, QImage::Format_ARGB32_Premultiplied) : image;
}

} // namespace Lirvo
