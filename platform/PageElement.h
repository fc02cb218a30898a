#pragma once

#include <QImage>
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

private:
    friend class PageRepeater;
    PageRepeater* repeater_;
    qsizetype index_ = -1;
    Bitmap bitmap_;
    double opacity_ = 1.0;
};

} // namespace Lirvo
