/*
 * Checks the mapping between positive double scales and integer levels: ScaleToLevel gives the
 * smallest level whose scale is at or above its argument, or 0 where there is none, and
 * LevelToScale gives a level's scale exactly. Worked values, refused inputs, one octave's even
 * steps and a round trip over every level and many random doubles pin this mapping down.
 */
#include "render/ScaleLevel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

using namespace Lirvo;

namespace {

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Smallest = std::numeric_limits<double>::denorm_min(); // 2^-1074
// (1 + 15/16)·2^1023, the last of the sixteen steps in the top octave and so the largest finite
// level scale, at level 33568.
const double LargestLevelScale = std::ldexp(31.0, 1019);

struct LevelCase {
    double scale;
    ScaleLevel level;
    double levelScale;
};

} // namespace

TEST(ScaleLevel, WorkedValues)
{
    // Each step within an octave adds a sixteenth of its lower power of two. So 4/3 lies between 1
    // + 5/16 and 1 + 6/16 and rounds up to 1.375, which is level 17185 + 6.
    const LevelCase cases[] = {
        {0.001, 17026, 0.00103759765625},
        {0.5, 17169, 0.5},
        {0.75, 17177, 0.75},
        {0.99, 17185, 1.0}, // would be 32/32: next power of two
        {1.0, 17185, 1.0},
        {1.0000001, 17186, 1.0625},
        {1.25, 17189, 1.25},
        {4.0 / 3.0, 17191, 1.375},
        {1.5, 17193, 1.5},
        {2.0, 17201, 2.0},
        {3.0, 17209, 3.0},
        {100.0, 17290, 100.0},
        {Smallest, 1, Smallest},
        {LargestLevelScale, 33568, LargestLevelScale},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.scale);
        const ScaleLevel level = ScaleToLevel(c.scale);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(LevelToScale(level), c.levelScale); // exact
    }
}

TEST(ScaleLevel, ScalesWithoutALevelGiveZero)
{
    const double cases[] = {0.0, -0.0, -1.0, -Smallest, NaN, -NaN, Inf, -Inf,
                            std::numeric_limits<double>::max(), std::nextafter(LargestLevelScale, Inf)};
    for (double scale : cases) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(ScaleToLevel(scale), 0);
    }
    // One level past the largest has no finite scale.
    EXPECT_TRUE(std::isinf(LevelToScale(33569)));
}

TEST(ScaleLevel, OneOctaveHasSixteenEvenSteps)
{
    for (int step = 0; step <= 16; ++step)
        EXPECT_EQ(LevelToScale(17185 + step), 1.0 + step / 16.0) << step;
}

TEST(ScaleLevel, RoundTripIsTheSmallestLevelAtOrAboveTheScale)
{
    // Every level's own scale maps back to it, and the level below is always smaller than the scale.
    // Below level 65 the scales are denormals that cannot hold five mantissa bits, so neighbouring
    // levels may round to the same double there.
    for (ScaleLevel k = 65; k <= 33568; ++k) {
        const double s = LevelToScale(k);
        ASSERT_EQ(ScaleToLevel(s), k) << k;
        ASSERT_GT(s, 0) << k;
        if (k > 65) {
            ASSERT_LT(LevelToScale(k - 1), s) << k;
        }
    }
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    // Mantissas in [0.5, 1) with these exponents span the denormals up to the largest doubles.
    // Draws above LargestLevelScale have no level and are skipped.
    std::uniform_int_distribution<int> exponent(-1073, 1023);
    for (int i = 0; i < 200000; ++i) {
        const double x = std::ldexp(mantissa(random), exponent(random));
        if (!(x > 0) || x > LargestLevelScale)
            continue;
        const ScaleLevel k = ScaleToLevel(x);
        ASSERT_GE(k, 1) << x;
        ASSERT_GE(LevelToScale(k), x) << x;
        // Below DBL_MIN neighbouring levels can share a double, so there only the upper bound is
        // checked.
        if (x >= DBL_MIN) {
            ASSERT_LT(LevelToScale(k - 1), x) << x;
        }
    }
}
