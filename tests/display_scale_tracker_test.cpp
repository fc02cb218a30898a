// The display scale tracker on real windows of the offscreen platform, with the re-render timer fired by
// hand. The platform is given two screens side by side, "Plain" at scale 1.0 and "Dense" at 1.5 (144
// logical DPI over a base of 96), so moving a window between them changes its device pixel ratio for
// real. Only ratios no screen reports (zero, negative, NaN, infinite) go through the tracker's seam.
#include "viewer/DisplayScaleTracker.h"

#include "support/ManualTimer.h"
#include "support/QtTestApplication.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Lirvo;
using LirvoTest::ManualTimer;

namespace {

// Compared with == throughout: 1.0 and 1.5 are exact in binary, so a ratio read back from a screen
// matches them bit for bit.
constexpr double PlainScale = 1.0;
constexpr double DenseScale = 1.5;

// The application, on an offscreen platform configured with the two screens. The platform reads its
// configuration file when the application starts, so this must run before anything else makes one.
void EnsureTwoScreenApplication()
{
    // The lambda runs once per process, guarded by the function-local static, and every later call
    // only checks the stored result.
    static const bool ready = [] {
        // Static, so the folder and the file in it last for the whole run and are not removed when
        // the lambda returns.
        static QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("screens.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The screens touch at x = 800. Both set dpr to 1, so the 1.5 that SetUp checks on Dense
        // comes from its 144 logical DPI over the base of 96.
        file.write(R"({"screens": [
            {"name": "Plain", "x": 0, "y": 0, "width": 800, "height": 600,
             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "Dense", "x": 800, "y": 0, "width": 1200, "height": 900,
             "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        // Set before EnsureApplication below, because the platform reads the file only when the
        // application starts.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
        LirvoTest::EnsureApplication();
        return true;
    }();
    // An ASSERT in a void helper returns from the helper only, not from the SetUp that called it.
    ASSERT_TRUE(ready);
}

// Returns null when no screen has that name, and SetUp turns that into a failed assertion.
QScreen* ScreenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// A real top-level window with its platform window, on `screen`.
std::unique_ptr<QWindow> RootOn(QScreen* screen)
{
    // Created first: a platform window is placed on the primary screen, whatever the window asked for.
    auto root = std::make_unique<QWindow>();
    root->create();
    // Once the window is created, a move changes the window's own devicePixelRatio to the target
    // screen's, which the tests assert after each setScreen.
    root->setScreen(screen);
    return root;
}

// Moves `root` to `screen` with its signals blocked, so its screenChanged reaches no one: the tracker
// only learns of the move through whatever the test delivers next.
void MoveUnnoticed(QWindow& root, QScreen* screen)
{
    // This blocks only the window's own signals, and only until the blocker leaves scope at the
    // end of the function; the screens' signals still go out.
    const QSignalBlocker blocker(root);
    root.setScreen(screen);
}

void SendScreenChangeEvent(QWindow& root)
{
    // sendEvent delivers the event synchronously, so the tracker has handled it by the time this
    // returns.
    QEvent event(QEvent::ScreenChangeInternal);
    QCoreApplication::sendEvent(&root, &event);
}

// One tracker with a host whose state the test sets and whose re-renders it counts.
struct Harness {
    // The callbacks capture this, so a Harness must stay where it was built. With scaleOf left
    // empty, the tests see the window's real ratio (1.5 on Dense).
    explicit Harness(OneShotTimer& timer, std::function<double(const QWindow&)> scaleOf = {})
        : tracker(timer, {[this] { return closing; }, [this] { return loading; }, [this] { return switching; },
                          [this] { ++rerenders; }, std::move(scaleOf)})
    {
    }

    // The tracker reads these three through the first three callbacks whenever it asks, so a test
    // can flip them at any point.
    bool closing = false;
    bool loading = false;
    bool switching = false;
    // Counts calls of the fourth callback, the re-render itself.
    int rerenders = 0;
    // Declared after the flags, so they are initialized before the tracker is built and are
    // destroyed after it.
    DisplayScaleTracker tracker;
};

class DisplayScaleTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: the two screens exist only once the application has started on the
        // configured platform.
        EnsureTwoScreenApplication();
        plain = ScreenNamed(QStringLiteral("Plain"));
        dense = ScreenNamed(QStringLiteral("Dense"));
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(dense, nullptr);
        ASSERT_EQ(plain->devicePixelRatio(), PlainScale);
        ASSERT_EQ(dense->devicePixelRatio(), DenseScale);
    }

    QScreen* plain = nullptr;
    QScreen* dense = nullptr;
};

TEST_F(DisplayScaleTrackerTest, AttachReadsTheRootsScaleAndOneTickRerendersOnce)
{
    struct Case {
        const char* screen;
        double scale;
    };
    // Each pass builds its own timer, harness and window, so every count starts at zero.
    for (const Case& c : {Case{"Plain", PlainScale}, Case{"Dense", DenseScale}}) {
        SCOPED_TRACE(c.screen);
        ManualTimer timer;
        Harness h(timer);
        const auto root = RootOn(ScreenNamed(QString::fromLatin1(c.screen)));

        // Attaching reads the scale at once and starts the timer, but the re-render itself waits
        // for the tick.
        h.tracker.AttachDpiObserver(root.get());
        EXPECT_EQ(h.tracker.observedRoot(), root.get());
        EXPECT_EQ(h.tracker.lastRasterizationScale(), c.scale);
        EXPECT_TRUE(h.tracker.isRerenderPending());
        EXPECT_EQ(timer.starts, 1);
        EXPECT_EQ(h.rerenders, 0) << "the re-render waits for the timer";

        // fire() returns whether the timer was running. The second fire() returns false because
        // the tick did not restart the timer.
        EXPECT_TRUE(timer.fire());
        EXPECT_EQ(h.rerenders, 1);
        EXPECT_FALSE(h.tracker.isRerenderPending());
        EXPECT_FALSE(timer.fire());
        EXPECT_EQ(h.rerenders, 1);
    }
}

TEST_F(DisplayScaleTrackerTest, AttachingTheObservedRootAgainReschedulesNothing)
{
    ManualTimer timer;
    Harness h(timer);
    const auto root = RootOn(plain);

    h.tracker.AttachDpiObserver(root.get());
    // A second attach of the same root while a re-render is pending leaves starts at 1, so the
    // delay is not restarted.
    h.tracker.AttachDpiObserver(root.get());
    EXPECT_EQ(timer.starts, 1);

    ASSERT_TRUE(timer.fire());
    // After the tick, the same root again neither starts the timer nor marks a re-render pending.
    h.tracker.AttachDpiObserver(root.get());
    EXPECT_EQ(timer.starts, 1);
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(h.tracker.isRerenderPending());
    EXPECT_EQ(h.rerenders, 1);
}

TEST_F(DisplayScaleTrackerTest, AnotherRootReplacesTheObservationAndTheOldOneIsIgnored)
{
    ManualTimer timer;
    Harness h(timer);
    const auto first = RootOn(plain);
    const auto second = RootOn(plain);
    h.tracker.AttachDpiObserver(first.get());
    ASSERT_TRUE(timer.fire());

    h.tracker.AttachDpiObserver(second.get());
    EXPECT_EQ(h.tracker.observedRoot(), second.get());
    EXPECT_EQ(timer.starts, 2);
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(h.rerenders, 2);

    // first is no longer observed. Its move, its screen-change event, and XamlRoot_Changed with it
    // or with null all leave the scale at 1.0 and start nothing.
    first->setScreen(dense);
    ASSERT_EQ(first->devicePixelRatio(), DenseScale);
    SendScreenChangeEvent(*first);
    h.tracker.XamlRoot_Changed(first.get());
    h.tracker.XamlRoot_Changed(nullptr);
    EXPECT_EQ(timer.starts, 2);
    EXPECT_EQ(h.tracker.lastRasterizationScale(), PlainScale);
    EXPECT_FALSE(h.tracker.isRerenderPending());

    // The move is not blocked, so the observed root's screenChanged reaches the tracker, which
    // reads 1.5 and starts the timer a third time.
    second->setScreen(dense);
    EXPECT_EQ(h.tracker.lastRasterizationScale(), DenseScale);
    EXPECT_EQ(timer.starts, 3);
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(h.rerenders, 3);
}

// Every change the tracker listens to besides screenChanged: first with the scale as it was, which
// must schedule nothing, then after the root reached the dense screen unnoticed, which must.
TEST_F(DisplayScaleTrackerTest, EachScreenChangeReadsTheScaleAgain)
{
    struct Trigger {
        const char* name;
        std::function<void(QWindow& root, QScreen* followed)> deliver;
    };
    // The first three triggers are emitted by the followed screen, the fourth is sent to the
    // window, and the empty function stands for calling the tracker directly.
    const Trigger triggers[] = {
        {"logicalDotsPerInchChanged",
         [](QWindow&, QScreen* s) { Q_EMIT s->logicalDotsPerInchChanged(s->logicalDotsPerInch()); }},
        {"physicalDotsPerInchChanged",
         [](QWindow&, QScreen* s) { Q_EMIT s->physicalDotsPerInchChanged(s->physicalDotsPerInch()); }},
        {"geometryChanged", [](QWindow&, QScreen* s) { Q_EMIT s->geometryChanged(s->geometry()); }},
        {"ScreenChangeInternal", [](QWindow& root, QScreen*) { SendScreenChangeEvent(root); }},
        {"XamlRoot_Changed called directly", {}},
    };
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.name);
        ManualTimer timer;
        Harness h(timer);
        const auto root = RootOn(plain);
        const auto deliver = [&] {
            if (t.deliver)
                t.deliver(*root, plain);
            else
                h.tracker.XamlRoot_Changed(root.get());
        };
        h.tracker.AttachDpiObserver(root.get());
        ASSERT_TRUE(timer.fire());

        // The root is still on Plain, so the reading equals the stored 1.0 and nothing is
        // scheduled.
        deliver();
        EXPECT_EQ(timer.starts, 1) << "an equal scale schedules nothing";
        EXPECT_FALSE(h.tracker.isRerenderPending());

        // The tracker still follows Plain, so deliver keeps emitting on plain. The 1.5 it then
        // finds is read from the window, not from the screen that signalled.
        MoveUnnoticed(*root, dense);
        ASSERT_EQ(root->devicePixelRatio(), DenseScale);
        ASSERT_EQ(timer.starts, 1) << "the move itself must stay unnoticed";

        // A reading of 1.5 differs from the stored 1.0, so the tracker keeps the new scale and
        // starts the timer.
        deliver();
        EXPECT_EQ(h.tracker.lastRasterizationScale(), DenseScale);
        EXPECT_TRUE(h.tracker.isRerenderPending());
        EXPECT_EQ(timer.starts, 2);
        ASSERT_TRUE(timer.fire());
        EXPECT_EQ(h.rerenders, 2);
    }
}

TEST_F(DisplayScaleTrackerTest, ScreenChangedMovesTheScreenSignalsToTheNewScreen)
{
    ManualTimer timer;
    Harness h(timer);
    const auto root = RootOn(plain);
    h.tracker.AttachDpiObserver(root.get());
    ASSERT_TRUE(timer.fire());

    // The visible screenChanged moves the tracker's screen connections from Plain to Dense.
    root->setScreen(dense);
    EXPECT_EQ(h.tracker.lastRasterizationScale(), DenseScale);
    EXPECT_EQ(timer.starts, 2);
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(h.rerenders, 2);

    MoveUnnoticed(*root, plain);
    ASSERT_EQ(root->devicePixelRatio(), PlainScale);
    // Plain's signal goes unheard even though the window's ratio is back at 1.0, which shows the
    // connection to Plain was dropped.
    Q_EMIT plain->geometryChanged(plain->geometry());
    EXPECT_EQ(timer.starts, 2) << "the screen left behind is no longer followed";
    EXPECT_EQ(h.tracker.lastRasterizationScale(), DenseScale);

    // Dense is still followed, because MoveUnnoticed hid the screenChanged. Its signal makes the
    // tracker read the window's 1.0.
    Q_EMIT dense->geometryChanged(dense->geometry());
    EXPECT_EQ(h.tracker.lastRasterizationScale(), PlainScale);
    EXPECT_EQ(timer.starts, 3);
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(h.rerenders, 3);
}

TEST_F(DisplayScaleTrackerTest, ABurstOfChangesWithinOneDelayEndsInOneRerender)
{
    ManualTimer timer;
    Harness h(timer);
    const auto root = RootOn(plain);
    h.tracker.AttachDpiObserver(root.get());
    ASSERT_TRUE(timer.fire());

    // Each setScreen reads a new scale and restarts the delay. Attach plus two moves gives 3
    // starts. The swing back to 1.0 counts as a change because it is compared with the last
    // reading, 1.5.
    root->setScreen(dense);
    EXPECT_EQ(h.tracker.lastRasterizationScale(), DenseScale);
    root->setScreen(plain);
    EXPECT_EQ(h.tracker.lastRasterizationScale(), PlainScale);
    EXPECT_EQ(timer.starts, 3) << "each change restarts the delay";
    EXPECT_EQ(h.rerenders, 1);

    // One tick covers the whole burst, and the timer is not restarted afterwards.
    EXPECT_TRUE(timer.fire());
    EXPECT_FALSE(timer.fire());
    EXPECT_EQ(h.rerenders, 2);
    EXPECT_FALSE(h.tracker.isRerenderPending());
}

TEST_F(DisplayScaleTrackerTest, UnusableScalesAreIgnored)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // -0.0 compares equal to 0.0 but has its sign bit set. NaN compares unequal to everything,
    // itself included.
    for (const double unusable : {0.0, -1.0, -0.0, std::nan(""), inf, -inf}) {
        SCOPED_TRACE(unusable);
        // 1.25 matches neither screen, so a stored 1.25 can only have come from the seam.
        double reported = 1.25;
        ManualTimer timer;
        // Captures reported by reference, so assigning to it changes what the tracker reads next.
        Harness h(timer, [&](const QWindow&) { return reported; });
        const auto first = RootOn(plain);
        const auto second = RootOn(plain);
        h.tracker.AttachDpiObserver(first.get());
        ASSERT_EQ(h.tracker.lastRasterizationScale(), 1.25);
        ASSERT_TRUE(timer.fire());

        reported = unusable;
        // The unusable reading is dropped: the stored 1.25 stays, and nothing is scheduled.
        h.tracker.XamlRoot_Changed(first.get());
        EXPECT_EQ(h.tracker.lastRasterizationScale(), 1.25);
        EXPECT_EQ(timer.starts, 1);
        EXPECT_FALSE(h.tracker.isRerenderPending());

        // A different root starts over at 1.0 rather than keeping 1.25, and it is scheduled as any
        // new root is.
        h.tracker.AttachDpiObserver(second.get());
        EXPECT_EQ(h.tracker.lastRasterizationScale(), 1.0) << "a new root with no usable scale starts at 1";
        EXPECT_TRUE(h.tracker.isRerenderPending());
    }
}

// What the owner does: a tick during a load or tab switch is held back, and the owner schedules it
// again once that is over.
TEST_F(DisplayScaleTrackerTest, ATickDuringALoadOrTabSwitchIsHeldBackUntilScheduledAgain)
{
    struct Case {
        const char* name;
        // A pointer to a member picks which flag to raise, so both cases share one body.
        bool Harness::*busy;
    };
    for (const Case& c : {Case{"loading", &Harness::loading}, Case{"switching tabs", &Harness::switching}}) {
        SCOPED_TRACE(c.name);
        ManualTimer timer;
        Harness h(timer);
        const auto root = RootOn(plain);
        h.tracker.AttachDpiObserver(root.get());

        h.*c.busy = true;
        // The tick runs while the owner is busy: there is no re-render, the pending flag stays
        // set, and the timer is not restarted.
        ASSERT_TRUE(timer.fire());
        EXPECT_EQ(h.rerenders, 0);
        EXPECT_TRUE(h.tracker.isRerenderPending());

        h.*c.busy = false;
        EXPECT_FALSE(timer.fire()) << "nothing runs by itself after the hold";
        EXPECT_EQ(h.rerenders, 0);

        // Once idle, the owner schedules again, and the next tick re-renders.
        h.tracker.ScheduleDpiRerender();
        ASSERT_TRUE(timer.fire());
        EXPECT_EQ(h.rerenders, 1);
        EXPECT_FALSE(h.tracker.isRerenderPending());
    }
}

TEST_F(DisplayScaleTrackerTest, DetachWhilePendingDropsTheRerenderAndStopsListening)
{
    ManualTimer timer;
    Harness h(timer);
    const auto root = RootOn(plain);
    h.tracker.AttachDpiObserver(root.get());
    ASSERT_TRUE(timer.fire());
    // A visible move after the first tick makes a second re-render pending before the detach.
    root->setScreen(dense);
    ASSERT_TRUE(h.tracker.isRerenderPending());

    // Detaching forgets the root, stops the timer and clears the pending flag, but keeps the last
    // scale, 1.5.
    h.tracker.DetachDpiObserver();
    EXPECT_EQ(h.tracker.observedRoot(), nullptr);
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(h.tracker.isRerenderPending());
    EXPECT_EQ(h.tracker.lastRasterizationScale(), DenseScale) << "the last scale is kept";

    // A snapshot of the start count, to show that none of the five deliveries below reaches the
    // tracker.
    const int starts = timer.starts;
    root->setScreen(plain);
    SendScreenChangeEvent(*root);
    Q_EMIT plain->geometryChanged(plain->geometry());
    h.tracker.XamlRoot_Changed(root.get());
    h.tracker.ScheduleDpiRerender();
    EXPECT_EQ(timer.starts, starts);
    EXPECT_FALSE(h.tracker.isRerenderPending());
    EXPECT_EQ(h.tracker.lastRasterizationScale(), DenseScale);
    EXPECT_EQ(h.rerenders, 1);

    // Re-attaching reads Plain's 1.0 afresh and schedules a re-render.
    h.tracker.AttachDpiObserver(root.get());
    EXPECT_EQ(h.tracker.observedRoot(), root.get()) << "the same root can be watched again";
    EXPECT_EQ(h.tracker.lastRasterizationScale(), PlainScale);
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(h.rerenders, 2);
}

TEST_F(DisplayScaleTrackerTest, AClosingWindowIsNeitherObservedNorRerendered)
{
    ManualTimer timer;
    Harness h(timer);
    const auto root = RootOn(dense);
    // Closing is set before the attach, so the tracker takes no root and keeps its starting scale
    // of 1.0, although the window is on Dense.
    h.closing = true;

    h.tracker.AttachDpiObserver(root.get());
    h.tracker.ScheduleDpiRerender();
    EXPECT_EQ(h.tracker.observedRoot(), nullptr);
    EXPECT_EQ(h.tracker.lastRasterizationScale(), 1.0);
    EXPECT_EQ(timer.starts, 0);
    EXPECT_FALSE(h.tracker.isRerenderPending());
}

TEST_F(DisplayScaleTrackerTest, ClosingWhilePendingFreezesEverything)
{
    ManualTimer timer;
    Harness h(timer);
    const auto root = RootOn(plain);
    h.tracker.AttachDpiObserver(root.get());
    h.closing = true;

    // Once closing, a move and an explicit schedule neither read the scale (it stays 1.0) nor
    // restart the timer (starts stays 1).
    root->setScreen(dense);
    h.tracker.ScheduleDpiRerender();
    EXPECT_EQ(h.tracker.lastRasterizationScale(), PlainScale);
    EXPECT_EQ(timer.starts, 1);

    // The tick from the attach still fires, but it re-renders nothing.
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(h.rerenders, 0);
    EXPECT_TRUE(h.tracker.isRerenderPending()) << "a tick that does nothing leaves the flag";
}

TEST_F(DisplayScaleTrackerTest, ARootDestroyedWhileObservedLeavesNothingDangling)
{
    ManualTimer timer;
    Harness h(timer);
    auto root = RootOn(plain);
    h.tracker.AttachDpiObserver(root.get());
    ASSERT_TRUE(timer.isActive());

    // Destroying the window empties observedRoot at once. The pending tick still fires but finds
    // no root.
    root.reset();
    EXPECT_EQ(h.tracker.observedRoot(), nullptr);
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(h.rerenders, 0) << "no root, no re-render";

    const int starts = timer.starts;
    // Plain's signals and an explicit schedule start nothing, since the tracker's screen
    // connections went with the root.
    Q_EMIT plain->logicalDotsPerInchChanged(plain->logicalDotsPerInch());
    Q_EMIT plain->geometryChanged(plain->geometry());
    h.tracker.ScheduleDpiRerender();
    EXPECT_EQ(timer.starts, starts);
    // Detaching with no root is allowed here, and the next attach works as usual.
    h.tracker.DetachDpiObserver();

    const auto next = RootOn(dense);
    h.tracker.AttachDpiObserver(next.get());
    EXPECT_EQ(h.tracker.observedRoot(), next.get());
    EXPECT_EQ(h.tracker.lastRasterizationScale(), DenseScale);
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(h.rerenders, 1);
}

// The tracker may go before the window and the timer; the window's changes and the timer must then
// reach nothing of it (the sanitizer build catches any use of the freed tracker).
TEST_F(DisplayScaleTrackerTest, ATrackerDestroyedBeforeItsRootLeavesNothingBehind)
{
    ManualTimer timer;
    const auto root = RootOn(plain);
    // The harness is made after the window, so it can be destroyed while the window lives.
    auto h = std::make_unique<Harness>(timer);
    h->tracker.AttachDpiObserver(root.get());
    ASSERT_TRUE(timer.isActive());

    // Destroying the tracker stops the timer it had started.
    h.reset();
    EXPECT_FALSE(timer.isActive());
    root->setScreen(dense);
    SendScreenChangeEvent(*root);
    Q_EMIT dense->geometryChanged(dense->geometry());
    // Restarted by hand, so fire() really runs whatever handler the timer still holds.
    timer.start();
    timer.fire(); // would call into the freed tracker had it left its handler behind
}

// The re-render runs on Qt's own timer at the tracker's delay, once, after the last change of a burst.
TEST_F(DisplayScaleTrackerTest, TheRealTimerRerendersOnceAfterTheDelay)
{
    // A real Qt timer at the tracker's own delay instead of the manual one.
    QtOneShotTimer timer(DisplayScaleTracker::RerenderDelay);
    Harness h(timer);
    const auto root = RootOn(plain);
    h.tracker.AttachDpiObserver(root.get());
    root->setScreen(dense);
    QElapsedTimer sinceLastChange; // started before the change, so it never reads less than the timer waited
    sinceLastChange.start();
    root->setScreen(plain);
    EXPECT_EQ(h.rerenders, 0);

    // qWaitFor spins the event loop for up to 10 s so the Qt timer can fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.rerenders > 0; }, 10000));
    // The second change restarted the delay, so at least one full delay has passed since the clock
    // started.
    EXPECT_GE(sinceLastChange.elapsed(), DisplayScaleTracker::RerenderDelay.count());
    // Two more delays with no second re-render show the burst ended in one.
    QTest::qWait(2 * DisplayScaleTracker::RerenderDelay.count());
    EXPECT_EQ(h.rerenders, 1);
    EXPECT_FALSE(h.tracker.isRerenderPending());
}

} // namespace
