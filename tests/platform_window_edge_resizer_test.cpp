// Resizing a frameless window at its edges, driven through its real window whose edges a child
// covers: the window manager's resize starts only once the pointer has travelled the platform's drag
// distance with the left button held since a press near an edge, with the edges of that press, so a
// quick tap never leaves the window following the pointer; a release that reaches the window after the
// resize was asked for calls it off, so a quick flick does not either.
#include "platform/WindowEdgeResizer.h"

#include "support/QtTestApplication.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Lirvo;

namespace {

class WindowEdgeResizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }

    void SetUp() override
    {
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(400, 300);
        button->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWindow* handle() { return window.windowHandle(); }
    // Inside the border at the right and bottom edges, in window coordinates.
    QPoint rightEdge() const { return {window.width() - 2, window.height() / 2}; }
    QPoint bottomRightCorner() const { return {window.width() - 2, window.height() - 2}; }

    // A left press at `start`, the pointer travelling by `travel` with the button held, the release
    // there, then the pointer moving on released.
    void drag(QPoint start, QPoint travel)
    {
        QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(handle(), start + travel);
        QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, start + travel);
        QTest::mouseMove(handle(), start + travel + QPoint(-3 * QApplication::startDragDistance(), 0));
    }

    QWidget window;
    QPushButton* button = new QPushButton(&window); // covers the whole window, edges included
    WindowEdgeResizer* resizer = new WindowEdgeResizer(&window);
    QSignalSpy resizes{resizer, &WindowEdgeResizer::resizeRequested};
    QSignalSpy cancels{resizer, &WindowEdgeResizer::resizeCancelled};
};

// A left press near an edge, the pointer's travel with the button held, and the resize that the window
// manager is asked for (none when the edges are empty).
struct Press {
    const char* name;
    QPoint start;
    int travel; // pixels to the left and up, into the window, Manhattan length
    Qt::Edges resized;
};

TEST_F(WindowEdgeResizerTest, TheResizeStartsOnlyPastTheDragDistanceWithTheEdgesOfThePress)
{
    const int distance = QApplication::startDragDistance();
    ASSERT_GT(distance, 1);
    const Press presses[] = {
        {"a tap on the right edge", rightEdge(), 0, {}},
        {"one pixel short of the drag distance", rightEdge(), distance - 1, {}},
        {"the drag distance from the right edge, into the window", rightEdge(), distance, Qt::RightEdge},
        {"a tap in the corner", bottomRightCorner(), 0, {}},
        {"the drag distance from the corner", bottomRightCorner(), distance, Qt::RightEdge | Qt::BottomEdge},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        resizes.clear();
        // Split between both axes: Qt measures drags by Manhattan length.
        drag(press.start, -QPoint(press.travel - press.travel / 2, press.travel / 2));
        if (!press.resized) {
            EXPECT_EQ(resizes.count(), 0);
            continue;
        }
        ASSERT_EQ(resizes.count(), 1);
        EXPECT_EQ(resizes.at(0).at(0).value<Qt::Edges>(), press.resized);
    }
}

TEST_F(WindowEdgeResizerTest, FurtherTravelOfTheSameDragAsksOnce)
{
    const QPoint start = rightEdge();
    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(handle(), start - QPoint(step * QApplication::startDragDistance(), 0));
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(resizes.count(), 1);
}

// A left press near an edge, the pointer's travel into the window with the button held, whether the
// window manager had the release, and whether the resizer calls the window manager's resize off.
struct Ending {
    const char* name;
    QPoint start;
    int travel; // pixels to the left and up, Manhattan length
    bool windowManagerHadRelease; // it took the pointer in time, so the release never reaches the window
    bool callsOff;
};

TEST_F(WindowEdgeResizerTest, AReleaseAfterTheResizeWasAskedForCallsItOff)
{
    // Stands for the window manager: while it holds the pointer, the release never reaches the window.
    QWidget windowManager;
    windowManager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&windowManager));

    const int distance = QApplication::startDragDistance();
    const Ending endings[] = {
        {"a flick from the right edge", rightEdge(), distance, false, true},
        {"a flick from the corner", bottomRightCorner(), distance, false, true},
        {"a tap on the edge", rightEdge(), 0, false, false},
        {"released one pixel short of the drag distance", rightEdge(), distance - 1, false, false},
        {"the window manager had the release, then a click there on the child", rightEdge(), distance, true, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        resizes.clear();
        cancels.clear();
        const QPoint end = ending.start - QPoint(ending.travel - ending.travel / 2, ending.travel / 2);
        QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, ending.start);
        QTest::mouseMove(handle(), end);
        if (ending.windowManagerHadRelease) {
            windowManager.grabMouse();
            QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, end);
            windowManager.releaseMouse();
            EXPECT_EQ(cancels.count(), 0) << "on the release the window manager had";
            QSignalSpy clicks{button, &QPushButton::clicked};
            // Where the release was, inside the border: no pointer move tells that the button went up.
            QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, end);
            EXPECT_EQ(clicks.count(), 1) << "the child keeps its own click";
        } else {
            QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, end);
        }
        EXPECT_EQ(resizes.count(), ending.travel >= distance ? 1 : 0);
        EXPECT_EQ(cancels.count(), ending.callsOff ? 1 : 0);
    }
}

TEST_F(WindowEdgeResizerTest, NoResizeAwayFromTheEdgesNorWithTheRightButtonNorWhileMaximised)
{
    const int distance = QApplication::startDragDistance();
    drag(QPoint(window.width() / 2, window.height() / 2), QPoint(2 * distance, 0));
    EXPECT_EQ(resizes.count(), 0) << "a drag inside the window";

    const QPoint start = rightEdge();
    QTest::mousePress(handle(), Qt::RightButton, Qt::NoModifier, start);
    QTest::mouseMove(handle(), start - QPoint(2 * distance, 0));
    QTest::mouseRelease(handle(), Qt::RightButton, Qt::NoModifier, start);
    EXPECT_EQ(resizes.count(), 0) << "a right-button drag from the edge";

    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
    drag(QPoint(window.width() - 2, window.height() / 2), QPoint(-2 * distance, 0));
    EXPECT_EQ(resizes.count(), 0) << "a drag from the edge of the maximised window";
}

TEST_F(WindowEdgeResizerTest, TheEdgesAreThoseOfTheBorderInsideTheWindow)
{
    const int w = window.width(), h = window.height(), b = WindowEdgeResizer::BorderWidth;
    const struct {
        QPoint point;
        Qt::Edges edges;
    } cases[] = {
        {{0, h / 2}, Qt::LeftEdge},
        {{b - 1, h / 2}, Qt::LeftEdge},
        {{b, h / 2}, {}},
        {{w - b, h / 2}, Qt::RightEdge},
        {{w - b - 1, h / 2}, {}},
        {{w / 2, 0}, Qt::TopEdge},
        {{w / 2, h - 1}, Qt::BottomEdge},
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
        {{w - 1, h - 1}, Qt::RightEdge | Qt::BottomEdge},
        {{w / 2, h / 2}, {}},
        // Beyond the window, where a widget's own grab may still bring it presses.
        {{-30, 20}, {}},
        {{w + 10, h / 2}, {}},
        {{w / 2, -1}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resizer->edgesAt(c.point), c.edges) << c.point.x() << "," << c.point.y();
}

TEST_F(WindowEdgeResizerTest, AClickAtTheEdgeIsNotAClickOnTheChildUnderIt)
{
    QSignalSpy clicks{button, &QPushButton::clicked};
    QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, rightEdge());
    EXPECT_EQ(clicks.count(), 0) << "at the edge";
    QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, QPoint(window.width() / 2, window.height() / 2));
    EXPECT_EQ(clicks.count(), 1) << "inside the border";
    EXPECT_EQ(resizes.count(), 0);
}

} // namespace
