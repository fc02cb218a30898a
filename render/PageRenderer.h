#pragma once

#include "render/MuPdfBaseContext.h"
#include "render/ScaleLevel.h"

#include <QImage>
#include <mupdf/fitz.h>

#include <cstddef>
#include <cstdint>

namespace Lirvo {

// Renders one page into an owned BGR+alpha pixmap (premultiplied; B, G, R, A bytes) that starts
// opaque white, at the level's scale and the rotation (any value, normalised to 0..359). The
// pixmap's origin is the pixel box's top-left corner. Null when the geometry does not fit the
// limits (nothing is loaded then) or MuPDF raises an error (nothing is left behind).
//
// Threading: `context` is a clone owned by the calling thread; the document is used by no other
// thread meanwhile. The caller drops the pixmap with the same context.
fz_pixmap* RenderPagePixmap(fz_context* context, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                            ScaleLevel level, int32_t rotation);

// Renders one page into a QImage in Format_ARGB32_Premultiplied (on little-endian machines its
// bytes are B, G, R, A, the pixmap's own order, so rows are copied as they are). A null QImage when
// the level has no usable scale, the geometry does not fit, MuPDF fails, or the image cannot be
// allocated.
//
// Threading contract: runs on a worker thread. `clone` is made on the UI thread with CloneContext
// before the work leaves it (cloning copies the base context, which only the UI thread may touch)
// and is handed over here; this function owns it from then on and drops it on every path before it
// returns. The caller keeps the document open (a shared reference to its tab) and makes sure no
// other thread uses it during the call. The function touches no other state.
QImage RenderPageToSoftwareBitmap(MuPdfClone clone, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                                  ScaleLevel level, int32_t rotation);

// Copies `height` rows of `width` 4-byte pixels from `samples` (rows `stride` bytes apart) into the
// top-left of `image`. Refuses (false, nothing written) a source whose stride is below 4 x width, and
// an image that is null, not 32 bits a pixel, smaller than width x height, or whose rows hold fewer
// than 4 x width bytes. Both strides are honoured, so padded rows on either side are fine.
bool CopyPixelRows(const unsigned char* samples, ptrdiff_t stride, int width, int height, QImage& image);

} // namespace Lirvo
