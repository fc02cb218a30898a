#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <memory>

namespace Lirvo {

class PageRepeater;

// The light element of one realised item of a PageRepeater: the item's index, the bitmap it shows
// (already rotated; null for the placeholder) and its opacity. The repeater paints it into the item's
// rectangle, scaled by the zoom. Elements are recycled: do not keep a pointer across a
// elementClearing of it; look an element up with PageRepeater::tryGetElement. UI thread only.
class PageElement {
public:
    using Bitmap = std::shared_ptr<const QImage>;

    explicit PageElement(PageRepeater* repeater) : repeater_(repeater) {}
    PageElement(const PageElement&) = delete;
    PageElement& operator=(const PageElement&) = delete;

    qsizetype index() const { return index_; }

    const Bitmap& bitmap() const { return bitmap_; }
    void setBitmap(Bitmap bitmap); // repaints the element when it changes (compared by identity)

    double opacity() const { return opacity_; }
    void setOpacity(double opacity); // clamped to 0..1; NaN gives 1

    // Repaints the element now that its bitmap's pixels changed in place.
    void refresh();

    // The bitmap reduced to `size` device pixels by ScaleDownInto (every pixel of the bitmap counts,
    // however far it is reduced), for the repeater to paint 1:1; null when it is to scale the bitmap as
    // it paints instead: when the size differs from the one asked for last (a zoom animation changes it
    // on every frame, and a copy would be dropped at once), is larger than the bitmap (a copy would only
    // take more memory), or the bitmap is in a format ScaleDownInto does not read. The copy is made once
    // and kept until the bitmap or the size changes, or the element is recycled: it is at most the
    // page's size on screen.
    const QImage* scaledBitmap(QSize size);
    // The copy kept now; null when there is none.
    const QImage& scaledCopy() const { return scaled_; }

private:
    friend class PageRepeater;
    void repaint();
    void clear();

    PageRepeater* repeater_;
    qsizetype index_ = -1;
    Bitmap bitmap_;
    double opacity_ = 1.0;
    QImage scaled_;
    QSize askedSize_;
};

} // namespace Lirvo
