#pragma once

#include "platform/ScrollerContent.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Lirvo {

class PageElement;
class PageScroller;
class RepeaterLayout;

// The virtualising repeater of the page view. It has `itemCount` items (one per page) laid out by a
// RepeaterLayout, and keeps a light PageElement only for the items whose rectangle meets the
// realisation rectangle (the visible content plus `realizationMargin` viewport heights above and
// below); elements of items that leave it are cleared and recycled. It is the PageScroller's content:
// it sets the scroller's extent and paints its elements scaled by the zoom (a placeholder, a white
// rectangle with a light grey border, under an element without bitmap).
//
// Realisation follows every move of the scroller synchronously, before the scroller's viewChanged is
// delivered. Changes of the items or the layout post one relayout, as Qt posts layout requests;
// updateLayout() lays out at once.
//
// Signals are for direct connections (UI thread): elementPrepared when an element starts to stand
// for an item (after the pass that realised it), elementClearing before an element is recycled.
class PageRepeater : public QObject, public ScrollerContent {
    Q_OBJECT

public:
    // Installs itself as the scroller's content; a child of the scroller.
    explicit PageRepeater(PageScroller* scroller);
    ~PageRepeater() override;

    PageScroller* scroller() const { return scroller_; }

    // Not owned. Posts a relayout.
    void setLayout(RepeaterLayout* layout);
    RepeaterLayout* layout() const { return layout_; }

    // Replaces the items: every element is cleared, and a relayout is posted (the page view binds a
    // new item list, even one of the same length).
    void setItemCount(qsizetype count);
    qsizetype itemCount() const { return itemCount_; }

    void invalidateLayout();
    void updateLayout();

    // The element of an item, or null when the item is not realised.
    PageElement* tryGetElement(qsizetype index) const;
    std::vector<qsizetype> realizedIndices() const;

    QRectF realizationRect() const;
    double realizationMargin() const { return realizationMargin_; }
    void setRealizationMargin(double viewportHeights); // finite, at least 0

    // Where the elements' scaled copies of their bitmaps get their memory: an image of the size asked
    // for in Format_ARGB32_Premultiplied, or null when the source has no room for it. The page view hands
    // out memory of copies let go before; without a source, or when it has none, a copy is drawn over
    // memory mapped afresh (MappedImage), given back with it.
    using ImageSource = std::function<QImage(QSize size)>;
    void setImageSource(ImageSource source) { imageSource_ = std::move(source); }
    QImage takeImage(QSize size) const;

    // The repeater's position in the scroller's content: it fills the content from its origin.
    QPointF actualOffset() const { return {}; }

    // ScrollerContent
    void layoutContent(PageScroller& scroller) override;
    void paintContent(QPainter& painter, const PageScroller& scroller, const QRect& exposed) override;
    void scrollerDestroyed() override;

signals:
    void elementPrepared(qsizetype index, Lirvo::PageElement* element);
    void elementClearing(Lirvo::PageElement* element);

private:
    friend class PageElement;
    void realize();
    void clearAll();
    void recycle(PageElement* element);
    void elementChanged(const PageElement* element);

    PageScroller* scroller_;
    RepeaterLayout* layout_ = nullptr;
    qsizetype itemCount_ = 0;
    double realizationMargin_ = 1.0;
    ImageSource imageSource_;
    std::map<qsizetype, PageElement*> realized_;
    std::vector<std::unique_ptr<PageElement>> elements_;
    std::vector<PageElement*> recycled_;
    bool layoutPosted_ = false;
    bool inLayout_ = false;
    bool inRealize_ = false;
    bool realizeAgain_ = false;
};

} // namespace Lirvo
