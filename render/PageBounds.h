#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstdint>
#include <optional>

namespace Lirvo {

// The bounds in points of one page, as fz_bound_page gives them: origin 0,0, rotation applied. Any
// thread, with a context that thread alone uses; nothing when MuPDF raises an error.

// Loads the page (with its annotations and resource scan), bounds it and drops it. Any document type.
std::optional<fz_rect> BoundLoadedPage(fz_context* context, fz_document* document, int32_t index);

// Reads a PDF page's bounds from its page object alone (its boxes, rotation and user unit, inherited
// through the page tree), without loading the page: MuPDF's own transform of that object, the one
// pdf_bound_page applies.
std::optional<fz_rect> BoundPdfPageObject(fz_context* context, pdf_document* document, int32_t index);

// MuPDF's transform of a PDF page object's boxes, rotation and user unit applied to its box: the
// page's bounds. Raises MuPDF errors, so it is called inside an fz_try frame only.
fz_rect BoundsOfPageObject(fz_context* context, pdf_obj* page);

// The PDF behind a document, or null when it is of another type.
pdf_document* PdfDocumentOf(fz_context* context, fz_document* document);

} // namespace Lirvo
