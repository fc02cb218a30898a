#pragma once

#include <cstdint>

namespace Lirvo {

// A rotation in degrees as 0..359: the truncating remainder, plus 360 when negative (-90 gives 270).
inline int32_t NormalizeRotation(int32_t degrees)
{
    const int32_t r = degrees % 360;
    return r < 0 ? r + 360 : r;
}

} // namespace Lirvo
