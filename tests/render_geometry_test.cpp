#include "render/RenderGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Lirvo;

namespace {

const float FloatNaN = std::numeric_limits<float>::quiet_NaN();
const float FloatInf = std::numeric_limits<float>::infinity();
constexpr ScaleLevel LevelOne = 17185; // scale 1.0

struct Box {
    int x0, y0, x1, y1;
};

bool operator==(const fz_irect& a, const Box& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

} // namespace

// Found by GoogleTest through the global fz_irect, so failures print the box.
std::ostream& operator<<(std::ostream& out, const fz_irect& r)
{
    return out << "[" << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1 << "]";
}

TEST(RenderGeometry, RenderableRectangles)
{
    struct Case {
        fz_rect rect;
        bool renderable;
    } cases[] = {
        {{0, 0, 200, 100}, true},
        {{0, 0, 1e-30f, 100}, true},
        {{-50, -50, -10, -10}, true},
        {{5, 0, 5, 100}, false},       // x0 = x1
        {{0, 7, 100, 7}, false},       // y0 = y1
        {{10, 0, 0, 100}, false},      // reversed
        {{0, FloatNaN, 100, 100}, false},
        {{0, 0, FloatInf, 100}, false},
        {{-FloatInf, 0, 100, 100}, false},
        {fz_infinite_rect, false},
        {{float(FZ_MIN_INF_RECT), float(FZ_MIN_INF_RECT), float(FZ_MAX_INF_RECT), 0}, true}, // not the infinite one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x0 << " " << c.rect.y0 << " " << c.rect.x1 << " " << c.rect.y1);
        EXPECT_EQ(IsRenderableRect(c.rect), c.renderable);
    }
}

TEST(RenderGeometry, RotationsGiveTheTurnedBoxAndMatrix)
{
    // A 200 x 100 page at scale 1: MuPDF's rotation turns it clockwise as seen on screen (y down).
    struct Case {
        int32_t rotation;
        fz_matrix matrix;
        Box box;
    } cases[] = {
        {0, {1, 0, 0, 1, 0, 0}, {0, 0, 200, 100}},
        {90, {0, 1, -1, 0, 0, 0}, {-100, 0, 0, 200}},
        {180, {-1, 0, 0, -1, 0, 0}, {-200, -100, 0, 0}},
        {270, {0, -1, 1, 0, 0, 0}, {0, -200, 100, 0}},
        {-90, {0, -1, 1, 0, 0, 0}, {0, -200, 100, 0}},
        {450, {0, 1, -1, 0, 0, 0}, {-100, 0, 0, 200}},
        {720, {1, 0, 0, 1, 0, 0}, {0, 0, 200, 100}},
        {-360, {1, 0, 0, 1, 0, 0}, {0, 0, 200, 100}},
        {-450, {0, -1, 1, 0, 0, 0}, {0, -200, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        fz_matrix m{};
        fz_irect box{};
        ASSERT_TRUE(TryComputeRenderGeometry({0, 0, 200, 100}, c.rotation, LevelOne, false, m, box));
        EXPECT_EQ(m.a, c.matrix.a);
        EXPECT_EQ(m.b, c.matrix.b);
        EXPECT_EQ(m.c, c.matrix.c);
        EXPECT_EQ(m.d, c.matrix.d);
        EXPECT_EQ(m.e, 0);
        EXPECT_EQ(m.f, 0);
        EXPECT_EQ(box, c.box);
    }
}

TEST(RenderGeometry, ScaleAndOffsetCarryIntoTheBox)
{
    fz_matrix m{};
    fz_irect box{};
    // Scale 1.5, a box that does not start at the origin, fractional edges rounded outwards.
    ASSERT_TRUE(TryComputeRenderGeometry({100, 100, 300, 200.5f}, 0, 17193, false, m, box));
    EXPECT_EQ(m.a, 1.5f);
    EXPECT_EQ(box, (Box{150, 150, 450, 301}));
    // An empty side is widened to one pixel.
    ASSERT_TRUE(TryComputeRenderGeometry({0, 0, 1e-30f, 100}, 0, LevelOne, false, m, box));
    EXPECT_EQ(box, (Box{0, 0, 1, 100}));
}

TEST(RenderGeometry, SizeLimits)
{
    struct Case {
        float width, height;
        bool fits;
    } cases[] = {
        {8192, 2048, true},  {2048, 8192, true},  {4096, 4096, true},  {8192, 1, true},
        {8193, 1, false},    {1, 8193, false},    {4097, 4097, false}, {8192, 8192, false},
        {8192, 2049, false}, {16384, 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        fz_matrix m{};
        fz_irect box{};
        EXPECT_EQ(TryComputeRenderGeometry({0, 0, c.width, c.height}, 0, LevelOne, false, m, box), c.fits);
        EXPECT_EQ(TryComputeRenderGeometry({0, 0, c.width, c.height}, 90, LevelOne, false, m, box), c.fits);
    }
}

TEST(RenderGeometry, LevelsWithoutAUsableScale)
{
    const fz_irect untouched{11, 22, 33, 44};
    fz_matrix m{};
    fz_irect box = untouched;
    EXPECT_FALSE(TryComputeRenderGeometry({0, 0, 200, 100}, 0, 0, true, m, box));
    EXPECT_FALSE(TryComputeRenderGeometry({0, 0, 200, 100}, 0, -5, true, m, box));
    EXPECT_FALSE(TryComputeRenderGeometry({0, 0, 200, 100}, 0, 19233, true, m, box)); // above FLT_MAX
    EXPECT_FALSE(TryComputeRenderGeometry({0, 0, 200, 100}, 0, 33569, true, m, box));  // infinite
    // Level 14785 is 2^-150: zero in single precision, so the flag decides and nothing is written.
    EXPECT_TRUE(TryComputeRenderGeometry({0, 0, 200, 100}, 0, 14785, true, m, box));
    EXPECT_FALSE(TryComputeRenderGeometry({0, 0, 200, 100}, 0, 14785, false, m, box));
    EXPECT_EQ(box, (Box{11, 22, 33, 44}));
    // Level 14786 rounds to the smallest float: a real, one-pixel render.
    EXPECT_TRUE(TryComputeRenderGeometry({0, 0, 200, 100}, 0, 14786, false, m, box));
    EXPECT_EQ(box, (Box{0, 0, 1, 1}));
    // Level 19232 is still a finite float scale, but the page is far too large at it.
    EXPECT_FALSE(TryComputeRenderGeometry({0, 0, 200, 100}, 0, 19232, true, m, box));
}

TEST(RenderGeometry, RectanglesBeyondTheRoundingRangeDoNotFit)
{
    // fz_round_rect would clamp both edges to 16777216 and the widening would report a 1 x 100 box.
    fz_matrix m{};
    fz_irect box{};
    EXPECT_FALSE(TryComputeRenderGeometry({2e7f, 0, 2e7f + 100, 100}, 0, LevelOne, false, m, box));
    EXPECT_FALSE(TryComputeRenderGeometry({0, -2e7f - 100, 100, -2e7f}, 0, LevelOne, false, m, box));
    // Far out (beyond MuPDF's infinite-rectangle bounds) too.
    EXPECT_FALSE(TryComputeRenderGeometry({0, 0, 100, 100}, 0, 17185 + 16 * 40, false, m, box));
    // The search steps down to the largest scale that keeps the box inside the range: 0.8125.
    const ScaleLevel level = FindFittingScaleLevel({2e7f, 0, 2e7f + 100, 100}, 0, 1.0);
    EXPECT_EQ(level, 17179);
    EXPECT_EQ(LevelToScale(level), 0.8125);
    ASSERT_TRUE(TryComputeRenderGeometry({2e7f, 0, 2e7f + 100, 100}, 0, level, false, m, box));
    // 100 points at 0.8125 are 81.25 units; at 1.6e7 a float keeps only whole units, so x ends at 81.
    EXPECT_EQ(box, (Box{16250000, 0, 16250081, 82}));
}

TEST(RenderGeometry, FittingSearchWorkedValues)
{
    struct Case {
        fz_rect bounds;
        int32_t rotation;
        double target;
        ScaleLevel level;
        int width, height;
    } cases[] = {
        {{0, 0, 612, 792}, 0, 20.0, 17224, 3519, 4554}, // 5.75; 6.0 would give 17449344 pixels
        {{0, 0, 612, 792}, 90, 20.0, 17224, 4554, 3519},
        {{0, 0, 612, 792}, 0, 2.5, 17205, 1530, 1980},
        {{0, 0, 612, 792}, 0, 1.0, 17185, 612, 792},
        {{0, 0, 8192, 2048}, 0, 1.0, 17185, 8192, 2048},
        {{0, 0, 8192, 2048}, 270, 1.0, 17185, 2048, 8192},
        {{0, 0, 8193, 1}, 0, 1.0, 17184, 7937, 1},    // 0.96875
        {{0, 0, 4097, 4097}, 0, 1.0, 17184, 3969, 3969},
        {{0, 0, 200, 100}, 0, 1e300, 17261, 5600, 2800}, // 28.0; 30.0 would give 18000000 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bounds.x1 << "x" << c.bounds.y1 << " rot " << c.rotation << " target "
                                        << c.target);
        const ScaleLevel level = FindFittingScaleLevel(c.bounds, c.rotation, c.target);
        EXPECT_EQ(level, c.level);
        fz_matrix m{};
        fz_irect box{};
        ASSERT_TRUE(TryComputeRenderGeometry(c.bounds, c.rotation, level, false, m, box));
        EXPECT_EQ(box.x1 - box.x0, c.width);
        EXPECT_EQ(box.y1 - box.y0, c.height);
        // The next level up does not fit (unless the target's own level was reached).
        if (level < ScaleToLevel(c.target)) {
            EXPECT_FALSE(TryComputeRenderGeometry(c.bounds, c.rotation, level + 1, true, m, box));
        }
    }
}

TEST(RenderGeometry, FittingSearchGivesZero)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        fz_rect bounds;
        double target;
    } cases[] = {
        {{0, 0, 612, 792}, 1e-50}, // level 14785 or less: zero in single precision
        {{0, 0, 612, 792}, 0.0},
        {{0, 0, 612, 792}, -1.0},
        {{0, 0, 612, 792}, NaN},
        {{0, 0, 612, 792}, std::numeric_limits<double>::infinity()},
        {{0, 0, 0, 792}, 1.0},
        {fz_infinite_rect, 1.0},
        {{0, 0, FloatNaN, 792}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(FindFittingScaleLevel(c.bounds, 0, c.target), 0);
    }
}
