#pragma once

#include "layout/LayoutGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Lirvo {

// Lays the pages of the shown document out top to bottom in rows of one or two pages, each page at its
// own size in DIP, shrunk to the available width when wider and never enlarged (zooming is the
// scroller's job). The page repeater drives it: it calls MeasureOverride and ArrangeOverride with the
// available size and its realization rectangle, and creates, measures and arranges elements only for
// the pages each pass reports as realised.
//
// The setters never compute rectangles: they only invalidate the measure (the handler runs, and
// needsMeasure() turns true); the rectangles follow at the next pass. Between passes pageRects()
// describes the last pass, even if a property has changed since. UI thread only.
class PdfPageLayout {
public:
    using PageSizeList = std::shared_ptr<const std::vector<LayoutSize>>;

    struct RealizedPage {
        int32_t index = 0;
        LayoutRect rect;
    };

    // The outcome of one pass: the size it reports and the pages to realise, in index order, with the
    // rectangle to measure (its Width and Height) or arrange them with.
    struct PassResult {
        LayoutSize size;
        std::vector<RealizedPage> realized;
    };

    PdfPageLayout() = default;
    PdfPageLayout(const PdfPageLayout&) = delete;
    PdfPageLayout& operator=(const PdfPageLayout&) = delete;

    // Pages per row, always 1 or 2 (other values are clamped). Default 1.
    int32_t ColumnCount() const { return columnCount; }
    void ColumnCount(int32_t value);

    // Gap between the two pages of a row and between rows, in DIP; never negative (NaN, infinities
    // and negative values give 0). Changes of 0.001 or less are ignored. Default 10.
    double Spacing() const { return spacing; }
    void Spacing(double value);

    // One size per page in page order; may be null. Setting it always invalidates, even the same list.
    PageSizeList PageSizes() const { return pageSizes; }
    void PageSizes(PageSizeList value);

    // Called whenever the layout needs a new measure pass (the view schedules or runs one).
    void SetInvalidateMeasureHandler(std::function<void()> handler);
    bool needsMeasure() const { return measureInvalid; }

    // The rectangles of the last pass, entry i for page i; the render plan reads these.
    const PageRects& pageRects() const { return rects; }
    // The layout width used by the last computation of the rectangles.
    double extentWidth() const { return extent; }

    // Computes the rectangles for the layout width `width` and sets extentWidth(); a width that is not
    // finite and positive lays the pages out at their own size.
    PageRects ComputePageRects(float width);

    // Measure pass: rectangles for the available width (the height is not used), stored; the pages
    // whose rectangle meets `realization` vertically; the desired size (extent width x bottom of the
    // last row). At most min(itemCount, number of rectangles) pages are considered.
    PassResult MeasureOverride(LayoutSize available, const LayoutRect& realization, int32_t itemCount);

    // Arrange pass: as the measure pass, with the final width widened to the extent width when that is
    // larger (or the final width is not finite); reports that width and the bottom of the last row.
    PassResult ArrangeOverride(LayoutSize finalSize, const LayoutRect& realization, int32_t itemCount);

    // The realisation rule: a page is realised when its rectangle meets the realization rectangle
    // vertically, edges touching included; a realization rectangle of zero or negative height or with
    // a non-finite Y or height realises every page.
    static bool IsRealized(const LayoutRect& rect, const LayoutRect& realization);

private:
    void InvalidateMeasure();
    PassResult Realize(const LayoutRect& realization, int32_t itemCount) const;
    float BottomOfLastRow() const;

    int32_t columnCount = 1;
    double spacing = 10.0;
    double extent = 0.0;
    PageSizeList pageSizes;
    PageRects rects;
    bool measureInvalid = true;
    std::function<void()> invalidateMeasureHandler;
};

} // namespace Lirvo
