// Zoom settling over two real tabs and a timer the test fires by hand: one table of event sequences,
// each checked for both tabs' zooms, the render passes it started and the state it leaves behind.
#include "ManualTimer.h"
#include "RenderFixtures.h"
#include "render/PdfTabInfo.h"
#include "viewer/ZoomSettling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace Lirvo;
using LirvoTest::ManualTimer;
using LirvoTest::TabFixture;

namespace {

// A quiet NaN serves both as an invalid report and as a forgotten requested zoom.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class Which { None, First, Second };

// `tab` and `zoom` matter only for the kinds that read them. `isIntermediate` is read only by
// `Report`.
struct Event {
    enum Kind {
        Report,          // the scroller reports `zoom` for `tab`
        ReportRequested, // the tab is shown again: its requested zoom is reported as final
        Tick,            // the timer's interval runs out (nothing when it is not running)
        // `Commit` and `Cancel` call `CommitZoomRender` and `CancelZoomRender` directly, outside
        // any timer shot.
        Commit,
        Cancel,
        Select,          // `tab` becomes the selected document tab
        // `StartLoading` and `EndLoading` only flip the flag that the settling reads through its
        // Host.
        StartLoading,
        EndLoading,
        CloseFirst,      // the window lets the first tab go
        ForgetRequested, // the first tab's requested zoom is NaN
    } kind;
    Which tab = Which::First;
    double zoom = 0;
    bool isIntermediate = false;
};

// `Final` reports are the end of a change. `Intermediate` reports are steps of a gesture still
// under way.
Event Final(double zoom, Which tab = Which::First) { return {Event::Report, tab, zoom, false}; }
Event Intermediate(double zoom, Which tab = Which::First) { return {Event::Report, tab, zoom, true}; }
Event Reshown(Which tab) { return {Event::ReportRequested, tab}; }
Event Select(Which tab) { return {Event::Select, tab}; }
Event Do(Event::Kind kind) { return {kind}; }

struct Zooms {
    double applied;
    double requested;
};

// Each field is compared with one query after a case: `pendingTab`, `timer.isActive`,
// `isLastReportIntermediate` and `hasZoomTimerRunOut`.
struct State {
    Which pending;
    bool timerActive;
    bool isIntermediate;
    bool hasTimerRunOut;
};

constexpr State Idle{Which::None, false, false, false};
// This is a report waiting on a running timer for its tab.
constexpr State Waiting(Which tab, bool isIntermediate) { return {tab, true, isIntermediate, false}; }
// The timer has run out during a gesture and is not running. The change waits for the gesture's
// final report.
constexpr State Settling(Which tab) { return {tab, false, true, true}; }

// Starts with the first tab selected, no document loading, both tabs at zoom 1.
struct Harness {
    TabFixture firstFixture{1};
    TabFixture secondFixture{1};
    // The harness keeps only a weak pointer to the first tab. Once `CloseFirst` drops the
    // fixture's owner, a null lock shows the settling kept no owning reference.
    std::weak_ptr<PdfTabInfo> first = firstFixture.tab;
    Which selected = Which::First;
    bool loading = false;
    // NaN is recorded when no tab is selected at the time of a pass.
    std::vector<double> renders; // the selected tab's applied zoom at each render pass
    ManualTimer timer;
    // The three Host callbacks give the selected tab, the loading flag and the render pass.
    ZoomSettling settling{timer, ZoomSettling::Host{
        [this] { return Tab(selected); },
        [this] { return loading; },
        [this] {
            // The settling is idle before the pass starts, so a report made during it starts afresh.
            EXPECT_EQ(settling.pendingTab(), nullptr);
            // At the moment of the pass there is no pending tab and no running timer.
            EXPECT_FALSE(timer.isActive());
            const std::shared_ptr<PdfTabInfo> tab = Tab(selected);
            renders.push_back(tab ? tab->appliedZoom : kNaN);
        }}};

    std::shared_ptr<PdfTabInfo> Tab(Which which) const
    {
        // `Which::None` and a closed first tab both give null.
        switch (which) {
        case Which::First: return firstFixture.tab;
        case Which::Second: return secondFixture.tab;
        case Which::None: break;
        }
        return nullptr;
    }

    void Apply(const Event& e)
    {
        const std::shared_ptr<PdfTabInfo> tab = Tab(e.tab);
        switch (e.kind) {
        case Event::Report:
            // A failed ASSERT returns only from `Apply`. The harness is left as it was, and the
            // loop goes on to the next event.
            ASSERT_NE(tab, nullptr);
            settling.ScheduleZoomRender(tab, e.zoom, e.isIntermediate);
            break;
        case Event::ReportRequested:
            ASSERT_NE(tab, nullptr);
            // `ReportRequested` takes the tab's own requested zoom, as a tab shown again would
            // report it, and marks it final.
            settling.ScheduleZoomRender(tab, tab->requestedZoom, false);
            break;
        case Event::Tick: timer.fire(); break;
        case Event::Commit: settling.CommitZoomRender(); break;
        case Event::Cancel: settling.CancelZoomRender(); break;
        case Event::Select: selected = e.tab; break;
        case Event::StartLoading: loading = true; break;
        case Event::EndLoading: loading = false; break;
        case Event::CloseFirst: firstFixture.tab.reset(); break;
        // The first tab must still exist here. No case uses this event after `CloseFirst`.
        case Event::ForgetRequested: firstFixture.tab->requestedZoom = kNaN; break;
        }
    }
};

constexpr Zooms At(double applied, double requested) { return {applied, requested}; }
constexpr Zooms Untouched = At(1.0, 1.0);

struct Case {
    const char* name;
    std::vector<Event> events;
    std::optional<Zooms> first; // none: the tab is gone
    Zooms second;
    std::vector<double> renders;
    State state;
    // This counts every start of the timer, restarts included, as kept by `ManualTimer::starts`.
    int timerStarts;
};

// This is the smallest double above 1.0, so the case below shows that zooms are compared exactly,
// with no tolerance.
const double justAboveOne = std::nextafter(1.0, 2.0);

TEST(ZoomSettling, EventSequences)
{
    using enum Which;
    // One trace, "then a final report at the same zoom commits at once". `Intermediate(1.2)`
    // starts the timer (1 start). `Intermediate(1.5)` restarts it (2 starts). The tick, with the
    // last report intermediate, only marks the timer run out. `Final(1.5)` matches the requested
    // zoom after the run-out, so it commits at once: the applied zoom becomes 1.5 and the pass
    // records {1.5}.
    const Case cases[] = {
        {.name = "a final report waits for the timer",
         .events = {Final(1.5)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Waiting(First, false), .timerStarts = 1},
        {.name = "a final report, then the tick commits it",
         .events = {Final(1.5), Do(Event::Tick)},
         .first = At(1.5, 1.5), .second = Untouched, .renders = {1.5}, .state = Idle, .timerStarts = 1},
        {.name = "after intermediate reports the tick only marks the timer run out",
         .events = {Intermediate(1.2), Intermediate(1.5), Do(Event::Tick)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Settling(First), .timerStarts = 2},
        {.name = "then a final report at the same zoom commits at once, the timer not restarted",
         .events = {Intermediate(1.2), Intermediate(1.5), Do(Event::Tick), Final(1.5)},
         .first = At(1.5, 1.5), .second = Untouched, .renders = {1.5}, .state = Idle, .timerStarts = 2},
        {.name = "the same zoom again before the tick neither restarts nor commits",
         .events = {Final(1.5), Final(1.5)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Waiting(First, false), .timerStarts = 1},
        {.name = "a gesture ending before the tick is committed by the tick",
         .events = {Intermediate(1.5), Final(1.5), Do(Event::Tick)},
         .first = At(1.5, 1.5), .second = Untouched, .renders = {1.5}, .state = Idle, .timerStarts = 1},
        {.name = "a gesture held at one zoom past the timer stays unapplied",
         .events = {Intermediate(1.5), Do(Event::Tick), Intermediate(1.5), Intermediate(1.5)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Settling(First), .timerStarts = 1},
        {.name = "a gesture held at one zoom past the timer is committed by its final report",
         .events = {Intermediate(1.5), Do(Event::Tick), Intermediate(1.5), Intermediate(1.5), Final(1.5)},
         .first = At(1.5, 1.5), .second = Untouched, .renders = {1.5}, .state = Idle, .timerStarts = 1},
        {.name = "a new value restarts the timer and clears the run-out",
         .events = {Intermediate(1.5), Do(Event::Tick), Intermediate(2.0)},
         .first = At(1.0, 2.0), .second = Untouched, .renders = {}, .state = Waiting(First, true), .timerStarts = 2},
        {.name = "a new final value after the run-out waits for a fresh tick",
         .events = {Intermediate(1.5), Do(Event::Tick), Final(2.0)},
         .first = At(1.0, 2.0), .second = Untouched, .renders = {}, .state = Waiting(First, false), .timerStarts = 2},
        {.name = "the fresh tick commits the new value",
         .events = {Intermediate(1.5), Do(Event::Tick), Final(2.0), Do(Event::Tick)},
         .first = At(2.0, 2.0), .second = Untouched, .renders = {2.0}, .state = Idle, .timerStarts = 2},
        {.name = "a report back at the applied zoom cancels",
         .events = {Final(1.5), Final(1.0)},
         .first = At(1.0, 1.0), .second = Untouched, .renders = {}, .state = Idle, .timerStarts = 1},
        {.name = "the nearest double above the applied zoom is a change",
         .events = {Final(justAboveOne)},
         .first = At(1.0, justAboveOne), .second = Untouched, .renders = {}, .state = Waiting(First, false),
         .timerStarts = 1},
        {.name = "a tab reporting its applied zoom leaves another tab's change pending",
         .events = {Final(1.5, Second), Final(1.0)},
         .first = At(1.0, 1.0), .second = At(1.0, 1.5), .renders = {}, .state = Waiting(Second, false),
         .timerStarts = 1},
        {.name = "another tab's report takes the pending change over",
         .events = {Final(1.5), Select(Second), Final(2.0, Second), Do(Event::Tick)},
         .first = At(1.0, 1.5), .second = At(2.0, 2.0), .renders = {2.0}, .state = Idle, .timerStarts = 2},
        {.name = "switching tabs within the timer cancels",
         .events = {Final(1.5), Do(Event::Cancel), Select(Second), Do(Event::Tick)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Idle, .timerStarts = 1},
        {.name = "back on the tab, its requested zoom restarts the timer",
         .events = {Final(1.5), Do(Event::Cancel), Select(Second), Select(First), Reshown(First)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Waiting(First, false), .timerStarts = 2},
        {.name = "back on the tab, the tick commits its requested zoom",
         .events = {Final(1.5), Do(Event::Cancel), Select(Second), Select(First), Reshown(First), Do(Event::Tick)},
         .first = At(1.5, 1.5), .second = Untouched, .renders = {1.5}, .state = Idle, .timerStarts = 2},
        {.name = "a closed pending tab is let go and its tick commits nothing",
         .events = {Final(1.5), Do(Event::CloseFirst), Do(Event::Tick)},
         .first = std::nullopt, .second = Untouched, .renders = {}, .state = Idle, .timerStarts = 1},
        {.name = "a commit while a document loads is dropped",
         .events = {Do(Event::StartLoading), Final(1.5), Do(Event::Tick)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Idle, .timerStarts = 1},
        {.name = "after the load the next report starts the timer again",
         .events = {Do(Event::StartLoading), Final(1.5), Do(Event::Tick), Do(Event::EndLoading), Final(1.5)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Waiting(First, false), .timerStarts = 2},
        {.name = "after the load the next report's tick commits",
         .events = {Do(Event::StartLoading), Final(1.5), Do(Event::Tick), Do(Event::EndLoading), Final(1.5),
                    Do(Event::Tick)},
         .first = At(1.5, 1.5), .second = Untouched, .renders = {1.5}, .state = Idle, .timerStarts = 2},
        {.name = "a commit while another tab is selected is dropped",
         .events = {Select(Second), Final(1.5), Do(Event::Tick)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Idle, .timerStarts = 1},
        {.name = "a commit with no document tab selected is dropped",
         .events = {Select(None), Final(1.5), Do(Event::Tick)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Idle, .timerStarts = 1},
        {.name = "selected again, the tab's next report starts the timer and its tick commits",
         .events = {Select(Second), Final(1.5), Do(Event::Tick), Select(First), Final(1.5), Do(Event::Tick)},
         .first = At(1.5, 1.5), .second = Untouched, .renders = {1.5}, .state = Idle, .timerStarts = 2},
        {.name = "a commit before the timer runs out does nothing",
         .events = {Final(1.5), Do(Event::Commit)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Waiting(First, false), .timerStarts = 1},
        {.name = "a commit while a gesture settles does nothing",
         .events = {Intermediate(1.5), Do(Event::Tick), Do(Event::Commit)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Settling(First), .timerStarts = 1},
        {.name = "a NaN report is ignored",
         .events = {Final(kNaN)},
         .first = At(1.0, 1.0), .second = Untouched, .renders = {}, .state = Idle, .timerStarts = 0},
        {.name = "an infinite report is ignored while waiting",
         .events = {Final(1.5), Final(kInf)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Waiting(First, false), .timerStarts = 1},
        {.name = "a zero report is ignored while settling",
         .events = {Intermediate(1.5), Do(Event::Tick), Final(0.0)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Settling(First), .timerStarts = 1},
        {.name = "a negative report is ignored while settling",
         .events = {Intermediate(1.5), Do(Event::Tick), Final(-1.0)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Settling(First), .timerStarts = 1},
        {.name = "a NaN left as the requested zoom counts as a change",
         .events = {Intermediate(1.5), Do(Event::Tick), Do(Event::ForgetRequested), Final(1.5)},
         .first = At(1.0, 1.5), .second = Untouched, .renders = {}, .state = Waiting(First, false), .timerStarts = 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for every case means no timer, tab or render list carries over from the
        // case before.
        Harness h;
        for (const Event& e : c.events)
            h.Apply(e);

        const std::shared_ptr<PdfTabInfo> first = h.first.lock();
        // A case expecting no first tab fails if the tab is still alive. A case expecting one
        // fails if it is gone.
        ASSERT_EQ(first != nullptr, c.first.has_value());
        if (first) {
            EXPECT_EQ(first->appliedZoom, c.first->applied);
            EXPECT_EQ(first->requestedZoom, c.first->requested);
        }
        EXPECT_EQ(h.secondFixture.tab->appliedZoom, c.second.applied);
        EXPECT_EQ(h.secondFixture.tab->requestedZoom, c.second.requested);
        EXPECT_EQ(h.renders, c.renders);
        // An `Idle` state expects `Tab(None)`, which is null.
        EXPECT_EQ(h.settling.pendingTab(), h.Tab(c.state.pending));
        EXPECT_EQ(h.timer.isActive(), c.state.timerActive);
        EXPECT_EQ(h.settling.isLastReportIntermediate(), c.state.isIntermediate);
        EXPECT_EQ(h.settling.hasZoomTimerRunOut(), c.state.hasTimerRunOut);
        EXPECT_EQ(h.timer.starts, c.timerStarts);
    }
}

// The owner's timer may outlive the settling; a shot it fires afterwards must not reach it.
TEST(ZoomSettling, DestructionStopsTheTimerAndTakesItsHandler)
{
    TabFixture fx(1);
    ManualTimer timer;
    int renders = 0;
    {
        // The settling lives only inside this block, while the timer outlives it.
        ZoomSettling settling(timer, {[&] { return fx.tab; }, [] { return false; }, [&] { ++renders; }});
        settling.ScheduleZoomRender(fx.tab, 1.5, false);
        ASSERT_TRUE(timer.isActive());
    }
    // The settling's destructor must leave the timer stopped.
    EXPECT_FALSE(timer.isActive());
    timer.start();
    // The shot still fires on the restarted timer. A render count of 0 and an unchanged applied
    // zoom show that the settling's handler was removed with it.
    EXPECT_TRUE(timer.fire());
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(fx.tab->appliedZoom, 1.0);
}

} // namespace
