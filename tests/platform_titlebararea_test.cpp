// The title area of a frameless window, driven through its real window: the window manager's move
// starts only once the pointer has travelled the platform's drag distance with the button held since a
// press on the area itself, so a quick tap never leaves the window following the pointer; a release
// that reaches the area after the move was asked for calls it off, so a quick flick does not either; a
// double-click still maximises and restores.
#include "platform/TitleBarArea.h"

#include "support/QtTestApplication.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Lirvo;

namespace {

class TitleBarAreaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }

    void SetUp() override
    {
        window.setWindowFlag(Qt::FramelessWindowHint);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(area);
        column->addStretch();
        area->setFixedHeight(40);
        auto* row = new QHBoxLayout(area);
        row->addStretch();
        row->addWidget(button);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWindow* handle() { return window.windowHandle(); }
    // A point of the area where no child is, in window coordinates.
    QPoint freePoint() const { return area->mapTo(&window, QPoint(20, area->height() / 2)); }

    QWidget window;
    TitleBarArea* area = new TitleBarArea(&window);
    QToolButton* button = new QToolButton(area);
    QSignalSpy moves{area, &TitleBarArea::moveRequested};
    QSignalSpy cancels{area, &TitleBarArea::moveCancelled};
};

// Pointer travel after a left press on the free area, the button held throughout, and whether the
// window manager is asked to move the window.
struct Travel {
    const char* name;
    int length; // pixels, Manhattan length
    bool startsMove;
};

TEST_F(TitleBarAreaTest, TheMoveStartsOnlyPastTheDragDistanceWithTheButtonHeld)
{
    const int distance = QApplication::startDragDistance();
    ASSERT_GT(distance, 1);
    const Travel travels[] = {
        {"release where pressed (a tap)", 0, false},
        {"one pixel short of the drag distance", distance - 1, false},
        {"the drag distance", distance, true},
    };
    for (const Travel& travel : travels) {
        SCOPED_TRACE(travel.name);
        moves.clear();
        const QPoint start = freePoint();
        QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, start);
        // Split between both axes: Qt measures drags by Manhattan length.
        QTest::mouseMove(handle(), start + QPoint(travel.length - travel.length / 2, travel.length / 2));
        EXPECT_EQ(moves.count(), travel.startsMove ? 1 : 0) << "while the button is held";
        QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(handle(), start + QPoint(3 * distance, 0)); // the pointer moves on, released
        EXPECT_EQ(moves.count(), travel.startsMove ? 1 : 0) << "after the release";
    }
}

// A left press on the free area, the pointer's travel with the button held, whether the window manager
// had the release, and whether the area calls the window manager's move off.
struct Ending {
    const char* name;
    int travel; // pixels, Manhattan length
    bool windowManagerHadRelease; // it took the pointer in time, so the release never reaches the area
    bool callsOff;
};

TEST_F(TitleBarAreaTest, AReleaseAfterTheMoveWasAskedForCallsItOff)
{
    // Stands for the window manager: while it holds the pointer, the release never reaches the area.
    QWidget windowManager;
    windowManager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&windowManager));

    const int distance = QApplication::startDragDistance();
    const Ending endings[] = {
        {"a flick: released right after the drag distance", distance, false, true},
        {"a tap", 0, false, false},
        {"released one pixel short of the drag distance", distance - 1, false, false},
        {"the window manager had the release, then a click there on the area", distance, true, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        moves.clear();
        cancels.clear();
        const QPoint start = freePoint();
        const QPoint end = start + QPoint(ending.travel - ending.travel / 2, ending.travel / 2);
        QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(handle(), end);
        if (ending.windowManagerHadRelease) {
            windowManager.grabMouse();
            QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, end);
            windowManager.releaseMouse();
            EXPECT_EQ(cancels.count(), 0) << "on the release the window manager had";
            // Where the release was: no pointer move tells the area that the button went up.
            QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, end);
        } else {
            QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, end);
        }
        EXPECT_EQ(moves.count(), ending.travel >= distance ? 1 : 0);
        EXPECT_EQ(cancels.count(), ending.callsOff ? 1 : 0);
    }
}

TEST_F(TitleBarAreaTest, FurtherTravelOfTheSameDragAsksOnce)
{
    const QPoint start = freePoint();
    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(handle(), start + QPoint(step * QApplication::startDragDistance(), 0));
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(moves.count(), 1);
}

TEST_F(TitleBarAreaTest, APressOnAChildMovesNothing)
{
    const QPoint start = button->mapTo(&window, button->rect().center());
    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(handle(), start + QPoint(0, 3 * QApplication::startDragDistance()));
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(moves.count(), 0);
}

TEST_F(TitleBarAreaTest, ADoubleClickMaximisesAndRestoresWithoutAMove)
{
    QTest::mouseDClick(handle(), Qt::LeftButton, Qt::NoModifier, freePoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
    QTest::mouseDClick(handle(), Qt::LeftButton, Qt::NoModifier, freePoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMaximized(); }));
    EXPECT_EQ(moves.count(), 0);
}

} // namespace
