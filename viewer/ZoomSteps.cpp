/*
 * Pure functions for the zoom buttons' steps and for scroll offsets that keep the viewport's
 * centre in place.
 */
#include "viewer/ZoomSteps.h"

#include <algorithm>

namespace Lirvo {

namespace {

constexpr float ZoomStepFactor = 1.1f;
constexpr float MinimumButtonZoom = 0.5f;
constexpr float MaximumButtonZoom = 3.0f;

double OffsetKeepingCenter(double zoom, double viewportExtent, double offset, double newZoom)
{
    const double half = viewportExtent * 0.5;
    // The centre's content position is divided by the old zoom and multiplied by the new one; for
    // example, offset 100, extent 200, zoom 1 to 2 gives (100 + 100) / 1 * 2 - 100 = 300.
    const double moved = (offset + half) / zoom * newZoom - half;
    return moved > 0 ? moved : 0.0;
}

} // namespace

float ZoomInStep(float zoom)
{
    // Kept in a float so the product is rounded to single precision before the comparison.
    const float stepped = std::min(zoom * ZoomStepFactor, MaximumButtonZoom);
    // A zoom of 3.5 gives min(3.85, 3.0) = 3.0, which is no increase, so 3.5 is kept.
    return zoom < stepped ? stepped : zoom;
}

float ZoomOutStep(float zoom)
{
    const float stepped = std::max(zoom / ZoomStepFactor, MinimumButtonZoom);
    return stepped < zoom ? stepped : zoom;
}

ViewOffsets OffsetsKeepingViewportCenter(double zoom, double viewportWidth, double viewportHeight,
                                         double horizontalOffset, double verticalOffset, double newZoom)
{
    return {OffsetKeepingCenter(zoom, viewportWidth, horizontalOffset, newZoom),
            OffsetKeepingCenter(zoom, viewportHeight, verticalOffset, newZoom)};
}

} // namespace Lirvo
