#pragma once

#include <cstdint>

namespace Lirvo {

// A quantised render scale: sixteen equal steps per doubling, so a rendered bitmap can be named in a
// cache key and compared exactly. Level k >= 1 stands for ((k-1) mod 16 + 16)/32 * 2^((k-1) div 16 - 1073);
// 0 means "not rendered". Valid levels run from 1 (2^-1074) to 33568 (31 * 2^1019).
using ScaleLevel = int32_t;

// The smallest level whose scale is at least `scale`; 0 for NaN, infinity, non-positive values and
// values above 31 * 2^1019 (whose next level would be infinite). Pure; any thread.
ScaleLevel ScaleToLevel(double scale);

// The scale of a level. The caller makes sure level >= 1. Pure; any thread.
double LevelToScale(ScaleLevel level);

} // namespace Lirvo
