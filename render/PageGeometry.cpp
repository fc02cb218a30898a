#include "render/PageGeometry.h"

#include "render/PageBounds.h"
#include "render/PdfPageTreeBounds.h"

#include <algorithm>

namespace Lirvo {

namespace {

// A page count comes from the file (a page tree's /Count may lie), so the list reserves at most
// this much up front and grows only with pages that really load.
constexpr int32_t MaxReservedPages = 65536;

} // namespace

std::optional<int32_t> CountPages(fz_context* context, fz_document* document)
{
    volatile int32_t count = 0;
    volatile bool failed = false;
    fz_try(context) {
        count = fz_count_pages(context, document);
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed || count < 0)
        return std::nullopt;
    return int32_t(count);
}

std::optional<std::vector<fz_rect>> LoadPageBounds(fz_context* context, fz_document* document, int32_t count)
{
    std::vector<fz_rect> bounds;
    if (count <= 0)
        return bounds;
    bounds.reserve(std::min(count, MaxReservedPages));
    // A PDF page's bounds come from its page object: loading the page would also load its
    // annotations and scan its resources. One walk of a plain page tree finds every page object;
    // any other tree is left to MuPDF's lookup of each page.
    pdf_document* const pdf = PdfDocumentOf(context, document);
    if (pdf && BoundPagesOfPlainTree(context, pdf, count, bounds))
        return bounds;
    bounds.clear();
    for (int32_t i = 0; i < count; ++i) {
        const std::optional<fz_rect> rect = pdf ? BoundPdfPageObject(context, pdf, i) : BoundLoadedPage(context, document, i);
        if (!rect)
            return std::nullopt;
        bounds.push_back(*rect);
    }
    return bounds;
}

} // namespace Lirvo
