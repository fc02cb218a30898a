#include "platform/CoroutineScope.h"
#include "platform/UiDispatcher.h"

#include "FailingAllocation.h"
#include "support/QtTestApplication.h"
#include "support/WorkerGate.h"

#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Lirvo;
using LirvoTest::WorkerGate;

namespace {

// Stands for what a coroutine frame holds (a shared PdfTabInfo): records the thread it dies on.
struct Holder {
    explicit Holder(std::atomic<QThread*>* diedOn) : diedOn(diedOn) {}
    ~Holder() { diedOn->store(QThread::currentThread()); }
    std::atomic<QThread*>* diedOn;
};

// Opens `gate` from a thread of its own once `scope` reads closed. close() waits for the pool, so a
// worker held by the gate lets close() return only if the scope is marked closed before that wait.
// The opener gives up after ten seconds, so a scope marked too late fails the test instead of
// hanging it.
class GateOpenerOnClose {
public:
    GateOpenerOnClose(const CoroutineScope& scope, WorkerGate& gate)
        : thread_([this, &scope, &gate] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              while (!scope.isClosed() && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              sawClosed_ = scope.isClosed();
              gate.open();
          })
    {
    }
    ~GateOpenerOnClose()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool openedAfterClose()
    {
        thread_.join();
        return sawClosed_;
    }

private:
    std::atomic<bool> sawClosed_{false};
    std::thread thread_;
};

struct RoundTripTrace {
    std::atomic<bool> started{false};
    std::atomic<QThread*> background{nullptr};
    std::atomic<QThread*> foreground{nullptr};
    std::atomic<QThread*> holderDiedOn{nullptr};
    std::atomic<bool> finished{false};
};

Task RoundTrip(const CoroutineScope& scope, RoundTripTrace& trace)
{
    auto holder = std::make_shared<Holder>(&trace.holderDiedOn);
    trace.started = true;
    const ScopeQueue queue = scope.queue(); // taken on the UI thread, before leaving it
    co_await resume_background(scope);
    trace.background = QThread::currentThread();
    co_await resume_foreground(queue);
    trace.foreground = QThread::currentThread();
    trace.finished = true;
}

class CoroutineScopeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }

    // Waits until everything queued on the UI thread so far has run.
    void drainUiQueue()
    {
        bool drained = false;
        if (dispatcher.post([&drained] { drained = true; })) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return drained; }));
        }
    }

    QThreadPool pool;
    UiDispatcher dispatcher;
    CoroutineScope scope{dispatcher, pool};
};

TEST_F(CoroutineScopeTest, SpawnedCoroutineGoesToThePoolAndComesBackToTheUiThread)
{
    RoundTripTrace trace;
    scope.Spawn(RoundTrip(scope, trace));
    EXPECT_TRUE(trace.started.load()) << "Spawn runs the task up to its first suspension";
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace.finished.load(); }));
    EXPECT_NE(trace.background.load(), nullptr);
    EXPECT_NE(trace.background.load(), QThread::currentThread());
    EXPECT_EQ(trace.foreground.load(), QThread::currentThread());
    EXPECT_EQ(trace.holderDiedOn.load(), QThread::currentThread());
}

TEST_F(CoroutineScopeTest, ManyConcurrentSpawnsAllComeBack)
{
    constexpr int count = 200;
    std::vector<std::unique_ptr<RoundTripTrace>> traces;
    for (int i = 0; i < count; ++i) {
        traces.push_back(std::make_unique<RoundTripTrace>());
        scope.Spawn(RoundTrip(scope, *traces.back()));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(traces.begin(), traces.end(), [](const auto& t) { return t->finished.load(); }); },
        20000));
    for (const auto& trace : traces)
        EXPECT_EQ(trace->holderDiedOn.load(), QThread::currentThread());
}

enum class Where { AtOnce, OnAWorker, BackOnTheUiThread };

// Ends where told, returning or throwing. The holder is a parameter, so it lives as long as the task's
// frame, which its root destroys.
Task EndAt(const CoroutineScope& scope, Where where, bool throws, [[maybe_unused]] std::shared_ptr<Holder> holder,
    std::atomic<bool>& reachedEnd)
{
    const ScopeQueue queue = scope.queue();
    if (where != Where::AtOnce)
        co_await resume_background(scope);
    if (where == Where::BackOnTheUiThread)
        co_await resume_foreground(queue);
    reachedEnd = true;
    if (throws)
        throw std::runtime_error("end of a spawned task");
}

struct Ending {
    const char* name;
    Where where;
    bool throws;
};

void PrintTo(const Ending& ending, std::ostream* os)
{
    *os << ending.name;
}

class SpawnedTaskEndingTest : public CoroutineScopeTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(SpawnedTaskEndingTest, FrameIsReleasedOnTheUiThreadAndFailuresAreDropped)
{
    const Ending ending = GetParam();
    std::atomic<QThread*> holderDiedOn{nullptr};
    std::atomic<bool> reachedEnd{false};
    EXPECT_NO_THROW(scope.Spawn(
        EndAt(scope, ending.where, ending.throws, std::make_shared<Holder>(&holderDiedOn), reachedEnd)));
    if (ending.where == Where::AtOnce) {
        EXPECT_TRUE(reachedEnd.load());
        EXPECT_EQ(holderDiedOn.load(), QThread::currentThread()) << "a task that never suspends ends inside Spawn";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return holderDiedOn.load() != nullptr; }));
    EXPECT_TRUE(reachedEnd.load());
    EXPECT_EQ(holderDiedOn.load(), QThread::currentThread());

    // The event loop and the scope go on.
    RoundTripTrace next;
    scope.Spawn(RoundTrip(scope, next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.finished.load(); }));
    // The ended root left the scope: closing destroys nothing twice.
    scope.close();
}

INSTANTIATE_TEST_SUITE_P(Endings, SpawnedTaskEndingTest,
    ::testing::Values(Ending{"ReturnsAtOnce", Where::AtOnce, false}, Ending{"ThrowsAtOnce", Where::AtOnce, true},
        Ending{"ReturnsOnAWorker", Where::OnAWorker, false}, Ending{"ThrowsOnAWorker", Where::OnAWorker, true},
        Ending{"ReturnsBackOnTheUiThread", Where::BackOnTheUiThread, false},
        Ending{"ThrowsBackOnTheUiThread", Where::BackOnTheUiThread, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct NestedTrace {
    std::atomic<QThread*> outerHolderDiedOn{nullptr};
    std::atomic<QThread*> innerHolderDiedOn{nullptr};
    std::atomic<bool> innerBack{false};
    std::atomic<bool> outerResumed{false};
};

Task Inner(const CoroutineScope& scope, NestedTrace& trace, WorkerGate& gate)
{
    auto holder = std::make_shared<Holder>(&trace.innerHolderDiedOn);
    const ScopeQueue queue = scope.queue();
    co_await resume_background(scope);
    gate.arriveAndWait();
    co_await resume_foreground(queue);
    trace.innerBack = true;
}

// A root that keeps its tab in its frame while it awaits an operation on the pool.
Task Outer(const CoroutineScope& scope, NestedTrace& trace, WorkerGate& gate)
{
    auto tab = std::make_shared<Holder>(&trace.outerHolderDiedOn);
    co_await Inner(scope, trace, gate);
    trace.outerResumed = true;
}

// Where the inner task is when the scope closes.
enum class InnerAt { HeldOnAWorker, ResumptionQueued, ResumptionRefusedByAClosedDispatcher };

struct CloseCase {
    const char* name;
    InnerAt innerAt;
};

void PrintTo(const CloseCase& closeCase, std::ostream* os)
{
    *os << closeCase.name;
}

class CloseWithNestedTaskTest : public CoroutineScopeTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWithNestedTaskTest, DestroysTheWholeChainOnTheUiThreadWithoutResumingIt)
{
    NestedTrace trace;
    WorkerGate gate;
    scope.Spawn(Outer(scope, trace, gate));
    ASSERT_TRUE(gate.waitForArrival());

    std::optional<GateOpenerOnClose> opener;
    switch (GetParam().innerAt) {
    case InnerAt::HeldOnAWorker:
        opener.emplace(scope, gate);
        break;
    case InnerAt::ResumptionQueued:
        gate.open();
        pool.waitForDone();
        break;
    case InnerAt::ResumptionRefusedByAClosedDispatcher:
        gate.open();
        pool.waitForDone();
        dispatcher.close(); // drops the queued resumption; the frames stay the scope's
        break;
    }
    EXPECT_EQ(trace.outerHolderDiedOn.load(), nullptr) << "nothing is released before the scope closes";
    EXPECT_EQ(trace.innerHolderDiedOn.load(), nullptr) << "nothing is released before the scope closes";

    scope.close();
    if (opener) {
        EXPECT_TRUE(opener->openedAfterClose()) << "the scope was marked closed before waiting for the pool";
    }
    EXPECT_EQ(trace.outerHolderDiedOn.load(), QThread::currentThread());
    EXPECT_EQ(trace.innerHolderDiedOn.load(), QThread::currentThread());

    // A resumption still queued reaches the UI thread now and is refused.
    drainUiQueue();
    EXPECT_FALSE(trace.innerBack.load());
    EXPECT_FALSE(trace.outerResumed.load());
    scope.close(); // again: nothing is destroyed twice
}

INSTANTIATE_TEST_SUITE_P(InnerTaskPositions, CloseWithNestedTaskTest,
    ::testing::Values(CloseCase{"HeldOnAWorker", InnerAt::HeldOnAWorker},
        CloseCase{"ResumptionQueued", InnerAt::ResumptionQueued},
        CloseCase{"ResumptionRefusedByAClosedDispatcher", InnerAt::ResumptionRefusedByAClosedDispatcher}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoroutineScopeTest, CloseLeavesAPoolJobThatHasNotStartedAlone)
{
    pool.setMaxThreadCount(1);
    WorkerGate gate;
    pool.start([&gate] { gate.arriveAndWait(); });
    ASSERT_TRUE(gate.waitForArrival());

    std::atomic<QThread*> holderDiedOn{nullptr};
    std::atomic<bool> resumed{false};
    scope.Spawn(EndAt(scope, Where::OnAWorker, false, std::make_shared<Holder>(&holderDiedOn), resumed));
    EXPECT_EQ(holderDiedOn.load(), nullptr);

    GateOpenerOnClose opener(scope, gate); // the pool takes the job only after close() has begun
    scope.close();
    EXPECT_TRUE(opener.openedAfterClose());
    EXPECT_FALSE(resumed.load());
    EXPECT_EQ(holderDiedOn.load(), QThread::currentThread());
}

TEST_F(CoroutineScopeTest, SpawnOnAClosedScopeNeverStartsTheTask)
{
    scope.close();
    std::atomic<QThread*> holderDiedOn{nullptr};
    std::atomic<bool> ran{false};
    scope.Spawn(EndAt(scope, Where::AtOnce, false, std::make_shared<Holder>(&holderDiedOn), ran));
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(holderDiedOn.load(), QThread::currentThread());
}

// Posts the way back from a worker while its first posts fail for want of memory, and records where
// the coroutine then continues, with or without an exception.
Task BackAfterFailedPosts(const CoroutineScope& scope, std::atomic<QThread*>& continuedOn)
{
    const ScopeQueue queue = scope.queue();
    co_await resume_background(scope);
    LirvoTest::FailNextAllocationsOnThisThread(2);
    try {
        co_await resume_foreground(queue);
    } catch (...) {
    }
    LirvoTest::FailNextAllocationsOnThisThread(0);
    continuedOn = QThread::currentThread();
}

TEST_F(CoroutineScopeTest, AWayBackThatCannotBePostedAtFirstStillEndsOnTheUiThread)
{
    std::atomic<QThread*> continuedOn{nullptr};
    scope.Spawn(BackAfterFailedPosts(scope, continuedOn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return continuedOn.load() != nullptr; }));
    EXPECT_EQ(continuedOn.load(), QThread::currentThread());
}

TEST_F(CoroutineScopeTest, DestroyingTheScopeClosesIt)
{
    auto own = std::make_unique<CoroutineScope>(dispatcher, pool);
    RoundTripTrace trace;
    own->Spawn(RoundTrip(*own, trace));
    pool.waitForDone();
    EXPECT_EQ(trace.holderDiedOn.load(), nullptr);
    own.reset();
    EXPECT_EQ(trace.holderDiedOn.load(), QThread::currentThread());
    drainUiQueue();
    EXPECT_FALSE(trace.finished.load());
}

} // namespace
