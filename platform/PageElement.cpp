/*
 * Holds what one realised item shows and tells its repeater when that changes: the setters and
 * refresh request a repaint through elementChanged, and scaledBitmap makes and keeps the reduced
 * copy the repeater paints. clear is the reset the repeater performs when it recycles the element.
 */
#include "platform/PageElement.h"

#include "platform/PageRepeater.h"
#include "platform/ScaleDownInto.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Lirvo {

void PageElement::setBitmap(Bitmap bitmap)
{
    if (bitmap == bitmap_)
        return;
    bitmap_ = std::move(bitmap);
    refresh();
}

void PageElement::setOpacity(double opacity)
{
    opacity = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    repaint();
}

void PageElement::refresh()
{
    scaled_ = QImage();
    repaint();
}

void PageElement::repaint()
{
    if (repeater_)
        repeater_->elementChanged(this);
}

void PageElement::clear()
{
    index_ = -1;
    bitmap_.reset();
    scaled_ = QImage();
    askedSize_ = QSize();
}

const QImage* PageElement::scaledBitmap(QSize size)
{
    const QSize previous = std::exchange(askedSize_, size);
    if (!bitmap_ || size.isEmpty() || size.width() > bitmap_->width() || size.height() > bitmap_->height()) {
        scaled_ = QImage();
        return nullptr;
    }
    if (scaled_.size() == size)
        return &scaled_;
    scaled_ = QImage();
    // The first request for a new size only records it, and the copy is made when the same size is
    // asked for again. A size that changes on every frame therefore never pays for a copy.
    if (size != previous)
        return nullptr;
    // Not from malloc: the heap would keep a copy's tens of MiB once it goes (PageRepeater::takeImage).
    scaled_ = repeater_ ? repeater_->takeImage(size) : QImage();
    if (!ScaleDownInto(*bitmap_, scaled_)) {
        scaled_ = QImage();
        return nullptr;
    }
    return &scaled_;
}

} // namespace Lirvo
