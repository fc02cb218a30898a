/*
 * Tests a scrolling view whose offsets and zoom are doubles in viewport pixels, laid around
 * content of a fixed size that reports its extent when laid out and records each rectangle it is
 * asked to paint. The fixture shows a frameless 400x300 scroller with both scroll bars hidden, so
 * viewport sizes and offsets come out as exact numbers. Tests drive the view through changeView,
 * its scroll bars and synthetic wheel events. They check clamping, mapping between content and
 * viewport, the integer range of the scroll bars for huge extents, the viewChanged reports
 * delivered from the event loop with their intermediate flag, and loaded/unloaded following the
 * window's visibility.
 */
#include "platform/PageScroller.h"
#include "platform/ScrollerContent.h"

#include "support/QtTestApplication.h"

#include <QRegion>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Lirvo;

namespace {

// Content of a fixed size that paints nothing and records what it was asked to paint.
class FixedContent : public ScrollerContent {
public:
    explicit FixedContent(QSizeF size) : size(size) {}
    // Counts each layout so the resize test can see a relayout happen, and hands the current size
    // to the scroller as its extent.
    void layoutContent(PageScroller& scroller) override
    {
        ++layouts;
        scroller.setExtent(size);
    }
    // Accumulates every exposed rectangle, so a test can compare the union with exactly what it
    // expects to be repainted.
    void paintContent(QPainter&, const PageScroller&, const QRect& exposed) override { painted += exposed; }
    // Tests change this and then call updateLayout to give the scroller a new extent.
    QSizeF size;
    int layouts = 0;
    QRegion painted;
};

class ScrollerTest : public ::testing::Test {
protected:
    // The application object must exist before any widget is created; this runs once for the whole
    // suite.
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }

    // With no frame and no scroll bars, the viewport is the whole 400x300 widget. Waiting for
    // exposure, laying out and settling lets the setup's own view reports arrive first, so spies
    // made in a test start at zero.
    void SetUp() override
    {
        scroller.setFrameShape(QFrame::NoFrame);
        scroller.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller.resize(400, 300);
        scroller.setContent(&content);
        scroller.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroller));
        scroller.updateLayout();
        settle();
    }

    // Detaches the content before the fixture's members are destroyed.
    void TearDown() override { scroller.setContent(nullptr); }

    // Lets the posted view-change reports arrive.
    static void settle()
    {
        // Several passes, so that reports posted while earlier events are being handled are also
        // delivered.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Sends the wheel event straight to the viewport, so its effect is visible when the call
    // returns. An angleDelta of 120 is one notch, and a negative y means the wheel turned towards
    // the user.
    void wheel(QPoint at, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(QPointF(at), QPointF(scroller.viewport()->mapToGlobal(at)), QPoint(), angleDelta,
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroller.viewport(), &event);
    }

    // In the 400x300 viewport this gives a scrollable range of 600 across and 4700 down at zoom 1.
    FixedContent content{QSizeF(1000, 5000)};
    PageScroller scroller;
};

// Scrollable size is extent times zoom minus viewport: 5000 - 300 = 4700, and at zoom 2, 10000 -
// 300 = 9700. Offsets are in zoomed pixels, so offsets 100 and 1000 at zoom 2 show content from
// (50, 500), and the 300 viewport rows cover 150 content rows.
TEST_F(ScrollerTest, ViewStateIsInItsOwnUnits)
{
    EXPECT_EQ(scroller.viewportWidth(), 400.0);
    EXPECT_EQ(scroller.viewportHeight(), 300.0);
    EXPECT_EQ(scroller.extent(), QSizeF(1000, 5000));
    EXPECT_EQ(scroller.scrollableHeight(), 4700.0);
    EXPECT_EQ(scroller.scrollableWidth(), 600.0);
    ASSERT_TRUE(scroller.changeView(std::nullopt, std::nullopt, 2.0));
    EXPECT_EQ(scroller.zoomFactor(), 2.0);
    EXPECT_EQ(scroller.scrollableHeight(), 9700.0);
    ASSERT_TRUE(scroller.changeView(100.0, 1000.0, std::nullopt));
    const QRectF visible = scroller.visibleContentRect();
    EXPECT_DOUBLE_EQ(visible.x(), 50.0);
    EXPECT_DOUBLE_EQ(visible.y(), 500.0);
    EXPECT_DOUBLE_EQ(visible.height(), 150.0);
    EXPECT_EQ(scroller.mapToViewport(QPointF(50, 500)), QPointF(0, 0));
}

// By default zoom is clamped to the range 0.5 to 3.0. Raising the maximum lets a request of 10
// reach 8, and lowering it pulls the current zoom down without a changeView call.
TEST_F(ScrollerTest, ZoomIsClampedToItsLimits)
{
    struct Case {
        double requested, expected;
    } cases[] = {{10.0, 3.0}, {0.1, 0.5}, {1.7, 1.7}, {3.0, 3.0}, {0.5, 0.5}};
    for (const Case& c : cases) {
        ASSERT_TRUE(scroller.changeView(std::nullopt, std::nullopt, c.requested));
        EXPECT_EQ(scroller.zoomFactor(), c.expected) << c.requested;
    }
    scroller.setMaximumZoom(8.0);
    ASSERT_TRUE(scroller.changeView(std::nullopt, std::nullopt, 10.0));
    EXPECT_EQ(scroller.zoomFactor(), 8.0);
    scroller.setMaximumZoom(2.0); // the current zoom follows a lowered limit
    EXPECT_EQ(scroller.zoomFactor(), 2.0);
}

// -50 clamps to 0 and 1e12 to 4700. Refused calls (NaN, infinity, zero or negative zoom) return
// false and leave offset and zoom as they were. Zoom is still 1 because every accepted call passed
// nullopt for it. With a 400x1000 extent, the vertical range shrinks to 700 and the horizontal
// range to 0.
TEST_F(ScrollerTest, OffsetsAreClampedAndNonFiniteValuesRefused)
{
    ASSERT_TRUE(scroller.changeView(-50.0, 1.0e12, std::nullopt));
    EXPECT_EQ(scroller.horizontalOffset(), 0.0);
    EXPECT_EQ(scroller.verticalOffset(), 4700.0);
    // Offsets far beyond any integer are clamped before the scroll bars see them.
    ASSERT_TRUE(scroller.changeView(std::nullopt, 0.0, std::nullopt));
    ASSERT_TRUE(scroller.changeView(1.0e300, 1.0e300, std::nullopt));
    EXPECT_EQ(scroller.verticalOffset(), 4700.0);
    EXPECT_GE(scroller.verticalScrollBar()->value(), 0);
    EXPECT_LE(scroller.verticalScrollBar()->value(), scroller.verticalScrollBar()->maximum());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(scroller.changeView(nan, 10.0, std::nullopt));
    EXPECT_FALSE(scroller.changeView(std::nullopt, inf, std::nullopt));
    EXPECT_FALSE(scroller.changeView(std::nullopt, std::nullopt, nan));
    EXPECT_FALSE(scroller.changeView(std::nullopt, std::nullopt, 0.0));
    EXPECT_FALSE(scroller.changeView(std::nullopt, std::nullopt, -2.0));
    EXPECT_EQ(scroller.verticalOffset(), 4700.0) << "a refused call changes nothing";
    EXPECT_EQ(scroller.zoomFactor(), 1.0);
    // A smaller extent pulls the offset back into range.
    content.size = QSizeF(400, 1000);
    scroller.updateLayout();
    EXPECT_EQ(scroller.verticalOffset(), 700.0);
    EXPECT_EQ(scroller.horizontalOffset(), 0.0);
}

// At zoom 3 a 1e9 extent is 3e9 pixels, beyond the int range of a scroll bar. The bar therefore
// works in a scaled range of at most 2^30 steps, and its ends must still map exactly to offsets 0
// and the full scrollable height.
TEST_F(ScrollerTest, HugeExtentsNeitherOverflowNorLoseTheEnd)
{
    content.size = QSizeF(1.0e9, 1.0e9);
    scroller.updateLayout();
    ASSERT_TRUE(scroller.changeView(std::nullopt, 1.0e30, 3.0));
    EXPECT_DOUBLE_EQ(scroller.scrollableHeight(), 3.0e9 - 300.0);
    EXPECT_DOUBLE_EQ(scroller.verticalOffset(), 3.0e9 - 300.0);
    QScrollBar* bar = scroller.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_LE(bar->maximum(), 1 << 30);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(scroller.scrollBarScale(Qt::Vertical), 1);
    // The scroll bar reaches both ends exactly.
    bar->setValue(0);
    EXPECT_EQ(scroller.verticalOffset(), 0.0);
    bar->setValue(bar->maximum());
    EXPECT_DOUBLE_EQ(scroller.verticalOffset(), scroller.scrollableHeight());
    // The content at the bottom maps to small viewport coordinates.
    const QPointF bottom = scroller.mapToViewport(QPointF(0, 1.0e9));
    // At the maximum offset, the bottom of the content sits at the viewport's bottom edge, y =
    // 300. The tolerance covers rounding in offsets near 3e9.
    EXPECT_NEAR(bottom.y(), 300.0, 1e-3);
    bar->setValue(bar->maximum() / 2);
    EXPECT_NEAR(scroller.verticalOffset() / scroller.scrollableHeight(), 0.5, 1e-6);
    // Absurd and non-finite extents are bounded.
    content.size = QSizeF(std::numeric_limits<double>::infinity(), 1.0e300);
    scroller.updateLayout();
    EXPECT_EQ(scroller.extent().width(), 0.0);
    EXPECT_EQ(scroller.extent().height(), PageScroller::MaximumExtent);
    EXPECT_LE(scroller.verticalScrollBar()->maximum(), 1 << 30);
}

// changeView reports nothing synchronously. After settling there is exactly one report, with
// intermediate false. A call that leaves offset and zoom unchanged (100 and 1.0) reports nothing
// more.
TEST_F(ScrollerTest, ViewChangedReportsOnceFinalForAProgrammaticChange)
{
    QSignalSpy spy(&scroller, &PageScroller::viewChanged);
    ASSERT_TRUE(scroller.changeView(std::nullopt, 100.0, std::nullopt));
    EXPECT_EQ(spy.count(), 0) << "reported from the event loop, as a platform scroller does";
    settle();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    // The same view again reports nothing.
    ASSERT_TRUE(scroller.changeView(std::nullopt, 100.0, 1.0));
    settle();
    EXPECT_EQ(spy.count(), 1);
}

// While the slider is held, each setValue yields one intermediate report. Releasing it adds
// exactly one final report, which makes three in all.
TEST_F(ScrollerTest, ScrollBarDragIsIntermediateUntilReleased)
{
    QSignalSpy spy(&scroller, &PageScroller::viewChanged);
    QScrollBar* bar = scroller.verticalScrollBar();
    bar->setSliderDown(true);
    bar->setValue(200);
    settle();
    bar->setValue(400);
    settle();
    ASSERT_GE(spy.count(), 2);
    for (const auto& report : spy)
        EXPECT_TRUE(report.at(0).toBool());
    EXPECT_EQ(scroller.verticalOffset(), 400.0);
    bar->setSliderDown(false); // the release ends the drag with a final report at the same view
    settle();
    ASSERT_EQ(spy.count(), 3);
    EXPECT_FALSE(spy.last().at(0).toBool());
}

// An animated change is already animating when changeView returns. Every report but the last is
// intermediate, and the animation ends exactly on the requested offset and zoom.
TEST_F(ScrollerTest, AnimatedChangeIsIntermediateThenFinal)
{
    QSignalSpy spy(&scroller, &PageScroller::viewChanged);
    ASSERT_TRUE(scroller.changeView(std::nullopt, 1000.0, 2.0, true));
    EXPECT_TRUE(scroller.isAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scroller.isAnimating(); }));
    settle();
    ASSERT_GE(spy.count(), 2);
    EXPECT_TRUE(spy.first().at(0).toBool());
    EXPECT_FALSE(spy.last().at(0).toBool());
    for (int i = 0; i + 1 < spy.count(); ++i)
        EXPECT_TRUE(spy.at(i).at(0).toBool()) << i;
    EXPECT_EQ(scroller.verticalOffset(), 1000.0);
    EXPECT_EQ(scroller.zoomFactor(), 2.0);
}

// Each Ctrl+wheel notch multiplies the zoom by 1.1 and keeps the content point under the cursor
// fixed. 40 notches up would give 1.1^40 ≈ 45, so the zoom stops at 3.0. 80 notches down would
// fall far below 0.5, so it stops at 0.5.
TEST_F(ScrollerTest, CtrlWheelZoomsAroundTheCursorWithinTheLimits)
{
    ASSERT_TRUE(scroller.changeView(100.0, 500.0, std::nullopt));
    const QPoint cursor(120, 80);
    const QPointF anchor = scroller.mapToContent(QPointF(cursor));
    wheel(cursor, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_NEAR(scroller.zoomFactor(), 1.1, 1e-12);
    const QPointF after = scroller.mapToContent(QPointF(cursor));
    EXPECT_NEAR(after.x(), anchor.x(), 1e-9);
    EXPECT_NEAR(after.y(), anchor.y(), 1e-9);
    for (int i = 0; i < 40; ++i)
        wheel(cursor, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_EQ(scroller.zoomFactor(), 3.0);
    for (int i = 0; i < 80; ++i)
        wheel(cursor, QPoint(0, -120), Qt::ControlModifier);
    EXPECT_EQ(scroller.zoomFactor(), 0.5);
    // With zooming disabled (a document loads), Ctrl+wheel neither zooms nor scrolls.
    scroller.setZoomEnabled(false);
    const double y = scroller.verticalOffset();
    wheel(cursor, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_EQ(scroller.zoomFactor(), 0.5);
    EXPECT_EQ(scroller.verticalOffset(), y);
    // Programmatic zoom still applies (a tab switch restores a tab's zoom).
    ASSERT_TRUE(scroller.changeView(std::nullopt, std::nullopt, 1.5));
    EXPECT_EQ(scroller.zoomFactor(), 1.5);
}

// One notch down scrolls by some step y. Two notches up go past the top and clamp to 0. Shift
// turns the same vertical notch into a horizontal scroll of the same step. The final report is not
// intermediate.
TEST_F(ScrollerTest, PlainWheelScrolls)
{
    QSignalSpy spy(&scroller, &PageScroller::viewChanged);
    wheel(QPoint(10, 10), QPoint(0, -120));
    EXPECT_GT(scroller.verticalOffset(), 0.0);
    EXPECT_EQ(scroller.zoomFactor(), 1.0);
    const double y = scroller.verticalOffset();
    wheel(QPoint(10, 10), QPoint(0, 240));
    EXPECT_EQ(scroller.verticalOffset(), 0.0);
    wheel(QPoint(10, 10), QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_EQ(scroller.horizontalOffset(), y);
    settle();
    ASSERT_GE(spy.count(), 1);
    EXPECT_FALSE(spy.last().at(0).toBool());
}

// The content paints nothing, so any pixel of the viewport should show the background, whether it
// comes from the palette or from the style sheet.
TEST_F(ScrollerTest, AWheelStepPaintsOnlyWhatCameIntoViewOverTheBackground)
{
    // With and without a style sheet that gives the scroller its background, as the program's does.
    for (const QString sheet : {QString(), QStringLiteral("Lirvo--PageScroller { background: rgb(10, 20, 30); }")}) {
        SCOPED_TRACE(sheet.toStdString());
        scroller.setStyleSheet(sheet);
        scroller.viewport()->repaint();
        content.painted = QRegion();
        wheel(QPoint(200, 150), QPoint(0, -120)); // 48 pixels down
        ASSERT_TRUE(QTest::qWaitFor([&] { return !content.painted.isEmpty(); }));
        settle();
        // What was painted moved up; only the 48 rows that came in at the bottom are painted again.
        EXPECT_EQ(content.painted, QRegion(0, 252, 400, 48));
        const QColor background = scroller.viewport()->palette().color(scroller.viewport()->backgroundRole());
        if (!sheet.isEmpty())
            EXPECT_EQ(background, QColor(10, 20, 30));
        const QImage shown = scroller.viewport()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(10, 290), background);
        EXPECT_EQ(shown.pixelColor(390, 10), background);
    }
}

// 200-wide content in a 400-wide viewport gets (400 - 200) / 2 = 100 pixels on its left, so the
// visible rectangle starts at x = -100.
TEST_F(ScrollerTest, NarrowContentIsCentredHorizontally)
{
    content.size = QSizeF(200, 1000);
    scroller.updateLayout();
    EXPECT_EQ(scroller.mapToViewport(QPointF(0, 0)), QPointF(100, 0));
    EXPECT_EQ(scroller.visibleContentRect().x(), -100.0);
}

// The fixture has already shown the scroller, so it starts loaded.
TEST_F(ScrollerTest, LoadedAndUnloadedFollowShowAndHide)
{
    QSignalSpy loaded(&scroller, &PageScroller::loaded);
    QSignalSpy unloaded(&scroller, &PageScroller::unloaded);
    EXPECT_TRUE(scroller.isLoaded());
    scroller.hide();
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(scroller.isLoaded());
    scroller.show();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(scroller.isLoaded());
}

// Only the visibility of the top-level window counts. Hiding and showing a parent inside it
// neither unloads nor reloads the scroller.
TEST(ScrollerLoadTest, HidingAParentInsideAShownWindowKeepsItLoaded)
{
    LirvoTest::EnsureApplication();
    QWidget window;
    auto* container = new QWidget(&window);
    auto* scroller = new PageScroller(container);
    QSignalSpy loaded(scroller, &PageScroller::loaded);
    QSignalSpy unloaded(scroller, &PageScroller::unloaded);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(loaded.count(), 1);

    container->hide(); // another view takes the window's place for a while
    container->show();
    EXPECT_EQ(unloaded.count(), 0);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(scroller->isLoaded());

    window.hide();
    EXPECT_EQ(unloaded.count(), 1);
    window.show();
    EXPECT_EQ(loaded.count(), 2);
}

// At the bottom, the offset is 4700. Resizing the viewport to 600 rows lays the content out again
// and shrinks the range to 5000 - 600 = 4400, which clamps the offset. The resize reaches the
// viewport through events, so the test waits for it.
TEST_F(ScrollerTest, ResizeRelaysOutTheContentAndClampsTheView)
{
    ASSERT_TRUE(scroller.changeView(std::nullopt, 4700.0, std::nullopt));
    const int before = content.layouts;
    QSignalSpy sizes(&scroller, &PageScroller::viewportSizeChanged);
    scroller.resize(400, 600);
    (void)QTest::qWaitFor([&] { return scroller.viewportHeight() == 600.0; }); // checked below
    EXPECT_EQ(scroller.viewportHeight(), 600.0);
    EXPECT_GT(content.layouts, before);
    EXPECT_GE(sizes.count(), 1);
    EXPECT_EQ(scroller.verticalOffset(), 4400.0);
}

} // namespace
