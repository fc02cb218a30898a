#include "render/RenderViewState.h"

#include <cmath>

namespace Lirvo {

double GetRasterizationScale(const RenderViewState& view)
{
    const std::optional<double> scale = view.RasterizationScale();
    if (!scale || !std::isfinite(*scale) || *scale <= 0.0)
        return 1.0;
    return *scale;
}

} // namespace Lirvo
