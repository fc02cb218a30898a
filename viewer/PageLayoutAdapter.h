#pragma once

#include "layout/PdfPageLayout.h"
#include "platform/RepeaterLayout.h"

namespace Lirvo {

// Lets the page repeater drive PdfPageLayout: every layout request of the repeater is one measure and
// one arrange pass of the page layout over all its page sizes, so its rectangles are current when the
// repeater realises pages (it uses at most its own item count of them) and when the render plan reads
// them. UI thread only.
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
