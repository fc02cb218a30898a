#pragma once

#include "layout/PdfPageLayout.h"
#include "platform/RepeaterLayout.h"

namespace Lirvo {

// Lets the page repeater drive PdfPageLayout: every layout request of the repeater is one measure and
// one arrange pass of the page layout, which lays the pages out once; the repeater's realisation and
// painting and the render plan all read those rectangles (the repeater uses at most its own item
// count of them). UI thread only.
class PageLayoutAdapter : public RepeaterLayout {
public:
    explicit PageLayoutAdapter(PdfPageLayout& layout) : layout(layout) {}

    QSizeF layoutItems(double availableWidth) override;
    qsizetype rectCount() const override;
    QRectF itemRect(qsizetype index) const override;
    bool isRealized(const QRectF& item, const QRectF& realization) const override;

private:
    PdfPageLayout& layout;
};

} // namespace Lirvo
