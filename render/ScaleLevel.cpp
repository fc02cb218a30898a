/*
 * Converts between render scales and quantised levels, sixteen per doubling, so that conversion
 * always rounds up to an exact level.
 */
#include "render/ScaleLevel.h"

#include <cmath>

namespace Lirvo {

namespace {
// Level of the scale 2^0 * 16/32 is 16 * 0 + 16 + LevelBias; the bias puts 2^-1074 at level 1.
constexpr int LevelBias = 17153; // 16 * 1072 + 1
} // namespace

ScaleLevel ScaleToLevel(double scale)
{
    if (!std::isfinite(scale) || scale <= 0)
        return 0;
    int exponent = 0;
    const double mantissa = std::frexp(scale, &exponent); // 0.5 <= mantissa < 1, denormals included
    // Rounding up picks the smallest step at or above the scale: a mantissa of 0.75 gives 24
    // steps.
    int steps = static_cast<int>(std::ceil(mantissa * 32)); // exact: 16 .. 32
    // A mantissa just below 1 rounds up to 32 steps, which is the first step of the next doubling.
    if (steps == 32) {
        exponent += 1;
        steps = 16;
    }
    // For scale 1.0, frexp gives mantissa 0.5 and exponent 1, so there are 16 steps and the level
    // is 16 + 16 + 17153 = 17185.
    const int64_t level = 16 * int64_t(exponent) + steps + LevelBias;
    if (level <= 0 || level > INT32_MAX)
        return 0;
    // Rejects the top levels, whose scale overflows to infinity.
    const double levelScale = LevelToScale(static_cast<ScaleLevel>(level));
    if (!std::isfinite(levelScale) || levelScale <= 0)
        return 0;
    return static_cast<ScaleLevel>(level);
}

double LevelToScale(ScaleLevel level)
{
    const int v = level - 1;
    const int q = v / 16;
    const int r = v % 16;
    return std::ldexp((16 + r) * 0.03125, q - 1073);
}

} // namespace Lirvo
