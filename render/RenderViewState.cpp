/*
 * Falls back to a display scale of 1.0 whenever the view has no window or the platform reports an
 * unusable scale.
 */
#include "render/RenderViewState.h"

#include <cmath>

namespace Lirvo {

bool IsUsableRasterizationScale(double scale)
{
    return std::isfinite(scale) && scale > 0.0;
}

double GetRasterizationScale(const RenderViewState& view)
{
    const std::optional<double> scale = view.RasterizationScale();
    return scale && IsUsableRasterizationScale(*scale) ? *scale : 1.0;
}

} // namespace Lirvo
