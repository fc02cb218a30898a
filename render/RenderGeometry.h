#pragma once

#include "render/ScaleLevel.h"

#include <mupdf/fitz.h>

namespace Lirvo {

// Hard limits of one page bitmap: at most 8192 pixels a side and 16777216 pixels in all
// (64 MiB at 4 bytes a pixel). 8192 x 2048 fits, 8192 x 8192 does not.
inline constexpr int MaxBitmapSide = 8192;
inline constexpr int64_t MaxBitmapPixels = 16777216;

// All functions here are pure (they read only their arguments and call only MuPDF's matrix and
// rectangle helpers, which neither allocate nor throw): any thread.

// True when all four coordinates are finite, x0 < x1, y0 < y1, and the rectangle is not MuPDF's
// infinite rectangle.
bool IsRenderableRect(const fz_rect& bounds);

// The render matrix (scale, then rotation about the origin) and pixel box of a page at a level.
// Any rotation is accepted and normalised to 0..359. Returns true when the page can be rendered:
// the box is at most 8192 pixels a side and 16777216 pixels in all. A level whose single-precision
// scale is 0 returns `zeroScaleFits` and writes neither output. The matrix is written once the
// scale is usable, the box once the transformed rectangle is in range; both are meaningful only
// when the result is true. An empty side of the box is widened to one pixel.
bool TryComputeRenderGeometry(const fz_rect& bounds, int32_t rotation, ScaleLevel level, bool zeroScaleFits,
                              fz_matrix& matrix, fz_irect& box);

// The bytes of the page's bitmap at a level (4 a pixel), or 0 when the page cannot be rendered there.
int64_t BitmapBytes(const fz_rect& bounds, int32_t rotation, ScaleLevel level);

// The largest level not above ScaleToLevel(target) at which the page fits the limits, or 0 when
// none does (or the bounds are not renderable, or the target has no level). UI thread in practice.
ScaleLevel FindFittingScaleLevel(const fz_rect& bounds, int32_t rotation, double target);

} // namespace Lirvo
