#include "render/PageBounds.h"

namespace Lirvo {

std::optional<fz_rect> BoundLoadedPage(fz_context* context, fz_document* document, int32_t index)
{
    // Read only when no error jumped out of the try frame, so it need not be volatile.
    fz_rect bounds{};
    fz_page* volatile page = nullptr;
    volatile bool failed = false;
    fz_try(context) {
        page = fz_load_page(context, document, index);
        bounds = fz_bound_page(context, page);
    }
    fz_always(context) {
        fz_drop_page(context, page);
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed)
        return std::nullopt;
    return bounds;
}

std::optional<fz_rect> BoundPdfPageObject(fz_context* context, pdf_document* document, int32_t index)
{
    fz_rect bounds{};
    volatile bool failed = false;
    fz_try(context) {
        // The page object is borrowed from the document's object cache: nothing to drop.
        bounds = BoundsOfPageObject(context, pdf_lookup_page_obj(context, document, index));
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed)
        return std::nullopt;
    return bounds;
}

fz_rect BoundsOfPageObject(fz_context* context, pdf_obj* page)
{
    fz_rect box;
    fz_matrix transform;
    pdf_page_obj_transform(context, page, &box, &transform);
    return fz_transform_rect(box, transform);
}

pdf_document* PdfDocumentOf(fz_context* context, fz_document* document)
{
    pdf_document* volatile pdf = nullptr;
    fz_try(context) {
        pdf = pdf_document_from_fz_document(context, document);
    }
    fz_catch(context) {
        pdf = nullptr;
    }
    return pdf;
}

} // namespace Lirvo
