#pragma once

#include "render/ScaleLevel.h"

#include <QImage>
#include <mupdf/fitz.h>

#include <cstdint>
#include <optional>

namespace LirvoTest {

// MuPDF's plain drawing of a page, as `mutool draw` makes it: R, G, B, A bytes on opaque white, at
// the box and matrix the viewer's render computes for `bounds`, `level` and `rotation`. Nothing
// when MuPDF fails.
std::optional<QImage> ReferenceRgbaDrawing(fz_context* context, fz_document* document, int32_t pageIndex,
                                           const fz_rect& bounds, Lirvo::ScaleLevel level, int32_t rotation);

// The number of pixels where `bitmap` (the viewer's B, G, R, A bytes) and `reference` (R, G, B, A)
// differ in any channel; -1 when their sizes differ.
int64_t PixelsDifferingFromReference(const QImage& bitmap, const QImage& reference);

} // namespace LirvoTest
