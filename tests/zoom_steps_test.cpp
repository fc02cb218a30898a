// The zoom buttons' arithmetic: steps of 1.1 in single precision between 0.5 and 3.0, and the scroll
// offsets that keep the viewport's centre in place across a zoom change.
#include "viewer/ZoomSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Lirvo;

namespace {

// NaN stands for an invalid offset or zoom in the offset cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each result is fed back, as a float, as the next zoom.
TEST(ZoomSteps, TwelveStepsInFromOneReachExactlyThree)
{
    float zoom = 1.0f;
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        const float next = ZoomInStep(zoom);
        EXPECT_GT(next, zoom);
        if (step == 11) {
            // 1.1 to the eleventh power is about 2.8531. The twelfth step would pass 3 (1.1^12 ≈
            // 3.138), so it is capped at exactly 3.
            EXPECT_NEAR(next, 2.8531, 1e-4);
        }
        zoom = next;
    }
    EXPECT_EQ(zoom, 3.0f);
    // At the cap, a further step in returns the same value.
    EXPECT_EQ(ZoomInStep(zoom), 3.0f);
}

TEST(ZoomSteps, EightStepsOutFromOneReachExactlyAHalf)
{
    float zoom = 1.0f;
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        const float next = ZoomOutStep(zoom);
        EXPECT_LT(next, zoom);
        if (step == 7) {
            // Dividing by 1.1 seven times gives about 0.5132. An eighth division would give about
            // 0.4665, so it stops at exactly 0.5.
            EXPECT_NEAR(next, 0.5132, 1e-4);
        }
        zoom = next;
    }
    EXPECT_EQ(zoom, 0.5f);
    EXPECT_EQ(ZoomOutStep(zoom), 0.5f);
}

// Stepping in multiplies by 1.1 and stepping out divides by it. For example, 0.25 gives 0.275 and
// 4.4 gives 4.0. The limits clamp only the direction that would cross them: a zoom already outside
// 0.5 to 3.0 is never pulled back into range.
TEST(ZoomSteps, SingleSteps)
{
    struct Case {
        const char* name;
        float (*step)(float);
        float zoom;
        float expected;
    } cases[] = { // every expected value is exact in single precision
        {"in: the first step is 1.1f exactly", ZoomInStep, 1.0f, 1.10000002384185791015625f},
        {"in: a step past 3 stops at 3", ZoomInStep, 2.9f, 3.0f},
        {"in: at 3 nothing changes", ZoomInStep, 3.0f, 3.0f},
        {"in: above 3 nothing changes and nothing is lowered", ZoomInStep, 3.5f, 3.5f},
        {"in: below 0.5 a step is taken", ZoomInStep, 0.25f, 0.275f},
        {"out: a step past 0.5 stops at 0.5", ZoomOutStep, 0.52f, 0.5f},
        {"out: at 0.5 nothing changes", ZoomOutStep, 0.5f, 0.5f},
        {"out: below 0.5 nothing changes and nothing is raised", ZoomOutStep, 0.4f, 0.4f},
        {"out: above 3 a step is taken", ZoomOutStep, 4.4f, 4.0f},
        // Where a factor of 1.1 in double would round the other way.
        {"in: single precision", ZoomInStep, 0x1.2p-1f, 0x1.3ccccep-1f},
        {"out: single precision", ZoomOutStep, 0x1.3cccccp-1f, 0x1.1ffffep-1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.step(c.zoom), c.expected);
    }
}

// Worked example for the first case. The centre is at (100+400, 200+300) = (500, 500) at zoom 1.
// At zoom 2 it becomes (1000, 1000), and subtracting half the viewport, (400, 300), gives offsets
// (600, 700). The negative case gives (0+400)×0.5−400 = −200, which is raised to 0.
TEST(ZoomSteps, OffsetsKeepingViewportCenter)
{
    struct Case {
        const char* name;
        double zoom, width, height, horizontal, vertical, newZoom;
        ViewOffsets expected;
    } cases[] = {
        {"zoom in: the centre point stays", 1.0, 800, 600, 100, 200, 2.0, {600, 700}},
        {"zoom out: back where it was", 2.0, 800, 600, 600, 700, 1.0, {100, 200}},
        {"fractional zooms", 1.5, 1000, 500, 250, 50, 2.25, {625, 200}},
        {"same zoom: unchanged", 1.25, 800, 600, 100, 200, 1.25, {100, 200}},
        {"zoom out at the start: negative offsets become 0", 2.0, 800, 600, 0, 0, 1.0, {0, 0}},
        {"each axis on its own", 2.0, 800, 600, 0, 1000, 1.0, {0, 350}},
        {"a NaN offset becomes 0", 1.0, 800, 600, kNaN, 200, 2.0, {0, 700}},
        {"a NaN new zoom gives 0 for both", 1.0, 800, 600, 100, 200, kNaN, {0, 0}},
        {"large offsets are not capped", 0.5, 800, 600, 1e6, 1e9, 3.0, {6002000, 6000001500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewOffsets offsets =
            OffsetsKeepingViewportCenter(c.zoom, c.width, c.height, c.horizontal, c.vertical, c.newZoom);
        EXPECT_DOUBLE_EQ(offsets.horizontal, c.expected.horizontal);
        EXPECT_DOUBLE_EQ(offsets.vertical, c.expected.vertical);
    }
}

} // namespace
