#pragma once

class QPainter;
class QRect;

namespace Lirvo {

class PageScroller;

// What a PageScroller shows: the scroller owns offsets, zoom and the viewport; its content lays itself
// out and paints itself. UI thread only.
class ScrollerContent {
public:
    virtual ~ScrollerContent() = default;

    // Lay out now (synchronously) and report the extent with PageScroller::setExtent.
    virtual void layoutContent(PageScroller& scroller) = 0;

    // Paint the part of the viewport in `exposed` (viewport coordinates); map content rectangles with
    // PageScroller::mapRectToViewport, which keeps the large content coordinates in double. What is
    // painted follows the content alone: the scroller moves pixels painted before along with it.
    virtual void paintContent(QPainter& painter, const PageScroller& scroller, const QRect& exposed) = 0;

    // The scroller is being destroyed and will not call or be called again.
    virtual void scrollerDestroyed() {}
};

} // namespace Lirvo
