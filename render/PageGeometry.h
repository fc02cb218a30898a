#pragma once

#include <mupdf/fitz.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Lirvo {

// Reading a document's page geometry on a worker thread. `context` is a clone made for this work
// on the UI thread (CloneContext) and used by this thread alone; the document is not used by any
// other thread meanwhile. MuPDF errors never escape: they come back as an empty optional.

// The number of pages to show, or nothing when MuPDF raises an error. A PDF shows at most as many
// pages as it has objects, whatever its page tree claims.
std::optional<int32_t> CountPages(fz_context* context, fz_document* document);

// The bounds in points of the pages to show of pages 0 .. count-1 (count stopped at what the file
// can hold, as CountPages stops it), in order, as fz_bound_page gives them: a PDF page's read from
// its page object alone, any other page loaded, bounded and dropped before the next. The list ends
// with the last page MuPDF can read: a page tree may claim more pages than it holds. A page it cannot
// read before that keeps its place with the size of a readable neighbour and fails when rendered.
// Nothing when MuPDF can read no page; count 0 (or less) gives an empty list.
std::optional<std::vector<fz_rect>> LoadPageBounds(fz_context* context, fz_document* document, int32_t count);

} // namespace Lirvo
