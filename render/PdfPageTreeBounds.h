#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstdint>
#include <vector>

namespace Lirvo {

// The bounds of every page of a PDF in one walk of its page tree, each read from its page object as
// BoundPdfPageObject reads it. MuPDF's own lookup walks the tree from its root for each page, which
// on a flat tree of thousands of kids costs time quadratic in the page count.
//
// Only for a plain tree: every node a /Pages dictionary with a /Kids array and an integer /Count that
// is the number of pages below it, every kid a /Page dictionary or such a node, the root's /Count
// equal to `count`. In such a tree the walk meets the pages in the order MuPDF's lookup numbers
// them. Anything else (a kid of another type, a /Count that lies, a cycle), an error from MuPDF, or
// a repair of the file during the walk gives false, and only MuPDF's per-page lookup knows which
// object each page number stands for.
//
// Appends to `bounds` (left partly filled on false); a thread with a context it alone uses, and a
// document no other thread uses meanwhile.
bool BoundPagesOfPlainTree(fz_context* context, pdf_document* document, int32_t count, std::vector<fz_rect>& bounds);

} // namespace Lirvo
