#pragma once

#include <cstdint>
#include <vector>

namespace Lirvo {

// One entry of a render pass's plan.
struct RenderRequest {
    int32_t pageIndex = 0;
    int32_t priority = 0; // 0 for a visible page, 1 for a neighbour
    int32_t distance = 0; // visible: offset from the first visible page; neighbour: distance from the visible range

    friend bool operator==(const RenderRequest&, const RenderRequest&) = default;
};

// The visible pages and the keep range (pages whose bitmaps stay loaded), inclusive. {0, -1, 0, -1}
// when there are none.
struct RenderPlanRange {
    int32_t firstVisible = 0;
    int32_t lastVisible = -1;
    int32_t keepFrom = 0;
    int32_t keepTo = -1;

    friend bool operator==(const RenderPlanRange&, const RenderPlanRange&) = default;
};

// What BuildRenderPlan returns: the requests ordered by priority, then distance, and the range.
struct RenderPlan {
    std::vector<RenderRequest> requests;
    RenderPlanRange range;
};

} // namespace Lirvo
