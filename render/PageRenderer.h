#pragma once

#include "render/MuPdfBaseContext.h"
#include "render/ScaleLevel.h"

#include <QImage>
#include <mupdf/fitz.h>

#include <cstddef>
#include <cstdint>

namespace Lirvo {

class PageImagePool;

// Renders one page into an owned BGR+alpha pixmap (premultiplied; B, G, R, A bytes) that starts
// opaque white, at the level's scale and the rotation (any value, normalised to 0..359). The
// pixmap's origin is the pixel box's top-left corner. Null when the geometry does not fit the
// limits (nothing is loaded then), or MuPDF raises an error or is refused memory that the page needs
// (MuPdfMemoryBudget; nothing is left behind).
//
// Threading: `context` is a clone owned by the calling thread; the document is used by no other
// thread meanwhile. The caller drops the pixmap with the same context.
fz_pixmap* RenderPagePixmap(fz_context* context, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                            ScaleLevel level, int32_t rotation);

// Renders one page into a QImage in Format_ARGB32_Premultiplied (B, G, R, A bytes on little-endian
// machines), opaque white under the page's contents. A null QImage when the level has no usable
// scale, the geometry does not fit, MuPDF fails or is refused memory that the page needs, the image
// cannot be allocated, or the render was stopped.
//
// Memory: the page is loaded and drawn in a turn of the clone's MuPdfMemoryBudget; refused memory
// while another render drew beside it, it is drawn once more alone before it counts as failed.
//
// Stopping: `cookie` (may be null) is handed to MuPDF; its owner may set `abort` from any thread
// once the page is no longer wanted, and MuPDF then ends the page early. A stopped render gives a
// null QImage, never what was drawn so far, and is not drawn again.
//
// MuPDF draws straight into the image's memory in R, G, B, A order, and the red and blue bytes are
// swapped afterwards: pages and their transparency groups are mostly RGB, and a BGR target would
// make MuPDF convert every such group (often the whole page) and need a second page-sized buffer.
//
// Threading contract: runs on a worker thread. `clone` is made on the UI thread with CloneContext
// before the work leaves it (cloning copies the base context, which only the UI thread may touch)
// and is handed over here; this function owns it from then on and drops it on every path before it
// returns. The caller keeps the document open (a shared reference to its tab) and makes sure no
// other thread uses it during the call. The function touches no other state.
QImage RenderPageToSoftwareBitmap(MuPdfClone clone, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                                  ScaleLevel level, int32_t rotation, fz_cookie* cookie = nullptr);

// RenderPageToSoftwareBitmap drawing into `reuse` when it is an image of exactly the page's size, 32
// bits a pixel with packed rows, that shares its memory with no other QImage; else into a new image.
// Whatever `reuse` held is cleared (or dropped). A job that renders many pages hands each page's image
// back for a later page: a new page-sized image costs a page fault for every 4 KiB of it.
QImage RenderPageIntoImage(MuPdfClone clone, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                           ScaleLevel level, int32_t rotation, fz_cookie* cookie, QImage reuse);

// RenderPageIntoImage drawing into an image of the page's size from `pool` (PageImagePool::Take):
// over the memory of a bitmap let go before where there is some; into a new image when the pool
// serves none.
QImage RenderPageIntoPooledImage(MuPdfClone clone, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                                 ScaleLevel level, int32_t rotation, fz_cookie* cookie, PageImagePool& pool);

// Whether MuPDF may draw a width x height, 4-byte-per-pixel pixmap straight into `image`: the image
// is not null, has 32 bits a pixel, exactly that size, and rows of exactly 4 x width bytes (a pixmap
// over foreign memory has packed rows). Checked before anything is written.
bool CanHoldPixmapRows(const QImage& image, int width, int height);

// Swaps the first and third byte of every 4-byte pixel of `height` rows of `width` pixels, rows
// `stride` bytes apart (R, G, B, A becomes B, G, R, A and back).
void SwapRedAndBlue(unsigned char* rows, ptrdiff_t stride, int width, int height);

} // namespace Lirvo
