#include "render/PageGeometry.h"

#include "render/PageBounds.h"
#include "render/PdfPageTreeBounds.h"

#include <algorithm>

namespace Lirvo {

namespace {

// A page count comes from the file (a page tree's /Count may lie), so the list reserves at most
// this much up front and grows only with pages that really load.
constexpr int32_t MaxReservedPages = 65536;

std::optional<int32_t> ObjectCount(fz_context* context, pdf_document* pdf)
{
    volatile int32_t objects = 0;
    volatile bool failed = false;
    fz_try(context) {
        objects = pdf_xref_len(context, pdf);
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed)
        return std::nullopt;
    return int32_t(objects);
}

// Every page of a PDF is an object of the file. A page tree claiming more pages than that shares
// its nodes: each level pointing twice at the next doubles the count, so a few kilobytes claim a
// billion pages that a load would read and keep one by one. Only as many as the file's objects
// could hold are shown; the pages before them keep their numbers. Any other document keeps `count`.
std::optional<int32_t> PagesTheFileCanHold(fz_context* context, fz_document* document, int32_t count)
{
    pdf_document* const pdf = PdfDocumentOf(context, document);
    if (!pdf)
        return count;
    const std::optional<int32_t> objects = ObjectCount(context, pdf);
    if (!objects)
        return std::nullopt;
    return std::min(count, *objects);
}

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
    return PagesTheFileCanHold(context, document, count);
}

std::optional<std::vector<fz_rect>> LoadPageBounds(fz_context* context, fz_document* document, int32_t count)
{
    std::vector<fz_rect> bounds;
    if (count <= 0)
        return bounds;
    const std::optional<int32_t> held = PagesTheFileCanHold(context, document, count);
    if (!held)
        return std::nullopt;
    count = *held;
    bounds.reserve(std::min(count, MaxReservedPages));
    // A PDF page's bounds come from its page object: loading the page would also load its
    // annotations and scan its resources. One walk of a plain page tree finds every page object;
    // any other tree is left to MuPDF's lookup of each page.
    pdf_document* const pdf = PdfDocumentOf(context, document);
    if (pdf && BoundPagesOfPlainTree(context, pdf, count, bounds))
        return bounds;
    bounds.clear();
    // A page MuPDF cannot read keeps its number between readable ones: it takes the size of the
    // readable page before it (after it, at the start) and fails when drawn. Unreadable pages after
    // the last readable one are left out, as a page tree claiming more pages than it holds has them.
    int32_t unreadSince = 0;
    for (int32_t i = 0; i < count; ++i) {
        const std::optional<fz_rect> rect = pdf ? BoundPdfPageObject(context, pdf, i) : BoundLoadedPage(context, document, i);
        if (!rect)
            continue;
        bounds.insert(bounds.end(), size_t(i - unreadSince), bounds.empty() ? *rect : bounds.back());
        bounds.push_back(*rect);
        unreadSince = i + 1;
    }
    if (bounds.empty())
        return std::nullopt;
    return bounds;
}

} // namespace Lirvo
