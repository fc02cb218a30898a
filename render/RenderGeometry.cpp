#include "render/RenderGeometry.h"

#include <cfloat>
#include <cmath>

namespace Lirvo {

namespace {

// fz_round_rect clamps every coordinate to +/-16777216 (the range in which a float still holds every
// integer). A rectangle reaching beyond it would come back as a clamped, often one-pixel, box that
// looks like a success; such a rectangle does not fit.
constexpr float RoundingLimit = 16777216.0f;

bool IsCoordinateInRange(float v)
{
    // Strictly inside MuPDF's infinite-rectangle bounds, and inside the range fz_round_rect keeps.
    return std::isfinite(v) && v > float(FZ_MIN_INF_RECT) && v < float(FZ_MAX_INF_RECT) && v >= -RoundingLimit
        && v <= RoundingLimit;
}

} // namespace

bool IsRenderableRect(const fz_rect& bounds)
{
    if (!std::isfinite(bounds.x0) || !std::isfinite(bounds.y0) || !std::isfinite(bounds.x1)
        || !std::isfinite(bounds.y1))
        return false;
    if (!(bounds.x0 < bounds.x1) || !(bounds.y0 < bounds.y1))
        return false;
    return !fz_is_infinite_rect(bounds);
}

bool TryComputeRenderGeometry(const fz_rect& bounds, int32_t rotation, ScaleLevel level, bool zeroScaleFits,
                              fz_matrix& matrix, fz_irect& box)
{
    if (!IsRenderableRect(bounds))
        return false;
    if (level < 1)
        return false;
    const double scale = LevelToScale(level);
    if (!std::isfinite(scale) || scale <= 0 || scale > double(FLT_MAX))
        return false; // levels above 19232
    const float singleScale = static_cast<float>(scale);
    if (singleScale == 0)
        return zeroScaleFits; // levels 1 to 14785

    int32_t degrees = rotation % 360;
    if (degrees < 0)
        degrees += 360;

    matrix = fz_concat(fz_scale(singleScale, singleScale), fz_rotate(static_cast<float>(degrees)));
    const fz_rect transformed = fz_transform_rect(bounds, matrix);
    if (!IsCoordinateInRange(transformed.x0) || !IsCoordinateInRange(transformed.y0)
        || !IsCoordinateInRange(transformed.x1) || !IsCoordinateInRange(transformed.y1))
        return false;

    box = fz_round_rect(transformed);
    if (box.x1 == box.x0)
        box.x1 += 1;
    if (box.y1 == box.y0)
        box.y1 += 1;
    const int64_t width = int64_t(box.x1) - box.x0;
    const int64_t height = int64_t(box.y1) - box.y0;
    return width > 0 && width <= MaxBitmapSide && height > 0 && height <= MaxBitmapSide
        && width * height <= MaxBitmapPixels;
}

int64_t BitmapBytes(const fz_rect& bounds, int32_t rotation, ScaleLevel level)
{
    fz_matrix matrix;
    fz_irect box;
    if (!TryComputeRenderGeometry(bounds, rotation, level, false, matrix, box))
        return 0;
    return (int64_t(box.x1) - box.x0) * (int64_t(box.y1) - box.y0) * 4;
}

ScaleLevel FindFittingScaleLevel(const fz_rect& bounds, int32_t rotation, double target)
{
    if (!IsRenderableRect(bounds))
        return 0;
    fz_matrix matrix;
    fz_irect box;
    ScaleLevel best = 0;
    const ScaleLevel top = ScaleToLevel(target);
    if (top > 0) {
        if (TryComputeRenderGeometry(bounds, rotation, top, true, matrix, box)) {
            best = top;
        } else {
            // The box grows with the level, and the probes count a zero single-precision scale as
            // fitting, so the answers are ordered: fitting levels below, failing ones above.
            ScaleLevel lo = 1, hi = top - 1;
            while (lo <= hi) {
                const ScaleLevel mid = lo + (hi - lo) / 2;
                if (TryComputeRenderGeometry(bounds, rotation, mid, true, matrix, box)) {
                    best = mid;
                    lo = mid + 1;
                } else {
                    hi = mid - 1;
                }
            }
        }
    }
    // The final check refuses a zero scale, so a target whose own level is 14785 or less gives 0.
    return TryComputeRenderGeometry(bounds, rotation, best, false, matrix, box) ? best : 0;
}

} // namespace Lirvo
