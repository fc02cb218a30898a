#include "platform/BackgroundAwaiter.h"
#include "platform/FireAndForget.h"
#include "platform/UiDispatcher.h"

#include "support/QtTestApplication.h"
#include "support/WorkerGate.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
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

struct Trace {
    std::atomic<QThread*> background{nullptr};
    std::atomic<QThread*> foreground{nullptr};
    std::atomic<QThread*> holderDiedOn{nullptr};
    std::atomic<bool> finished{false};
};

FireAndForget RoundTrip(UiDispatcher& dispatcher, QThreadPool& pool, Trace& trace, WorkerGate* gate = nullptr)
{
    auto holder = std::make_shared<Holder>(&trace.holderDiedOn);
    const UiQueue queue = dispatcher.queue(); // taken on the UI thread, before leaving it
    co_await resume_background(&pool);
    trace.background = QThread::currentThread();
    if (gate)
        gate->arriveAndWait();
    co_await resume_foreground(queue);
    trace.foreground = QThread::currentThread();
    trace.finished = true;
}

class DispatcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }
    QThreadPool pool;
};

TEST_F(DispatcherTest, CallablesRunOnTheUiThreadInPostingOrder)
{
    UiDispatcher dispatcher;
    std::vector<int> order;
    std::vector<QThread*> threads;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(dispatcher.post([&order, &threads, i] {
            order.push_back(i);
            threads.push_back(QThread::currentThread());
        }));
    // Posts from a worker come after, in their own order.
    pool.start([&dispatcher, &order, &threads] {
        for (int i = 50; i < 100; ++i)
            dispatcher.post([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
    });
    pool.waitForDone();
    EXPECT_TRUE(order.empty()) << "posting never runs the work at once";
    (void)QTest::qWaitFor([&] { return order.size() == size_t(100); }); // checked below
    EXPECT_EQ(order.size(), size_t(100));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

TEST_F(DispatcherTest, ExceptionOfAPostedCallableStaysInsideTheQueue)
{
    UiDispatcher dispatcher;
    bool after = false;
    dispatcher.post([] { throw std::runtime_error("handler failure"); });
    dispatcher.post([&after] { after = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return after; }));
}

TEST_F(DispatcherTest, CoroutineGoesToThePoolAndComesBackToTheUiThread)
{
    UiDispatcher dispatcher;
    Trace trace;
    RoundTrip(dispatcher, pool, trace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace.finished.load(); }));
    EXPECT_NE(trace.background.load(), nullptr);
    EXPECT_NE(trace.background.load(), QThread::currentThread());
    EXPECT_EQ(trace.foreground.load(), QThread::currentThread());
    EXPECT_EQ(trace.holderDiedOn.load(), QThread::currentThread());
}

FireAndForget Throwing(UiDispatcher& dispatcher, QThreadPool& pool, std::atomic<bool>& reached)
{
    const UiQueue queue = dispatcher.queue();
    co_await resume_background(&pool);
    co_await resume_foreground(queue);
    reached = true;
    throw std::runtime_error("end of a fire-and-forget operation");
}

TEST_F(DispatcherTest, ExceptionOfACoroutineEndsItQuietly)
{
    UiDispatcher dispatcher;
    std::atomic<bool> reached{false};
    const long before = FireAndForget::swallowedExceptions.load();
    Throwing(dispatcher, pool, reached);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }));
    EXPECT_EQ(FireAndForget::swallowedExceptions.load(), before + 1);
    // The event loop still runs.
    bool later = false;
    dispatcher.post([&later] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }));
}

TEST_F(DispatcherTest, CloseAfterDrainingThePoolDestroysWaitingFramesOnTheUiThread)
{
    auto dispatcher = std::make_unique<UiDispatcher>();
    Trace trace;
    RoundTrip(*dispatcher, pool, trace);
    // The teardown order: the pool first, so every resumption is queued; then the queue.
    pool.waitForDone();
    EXPECT_FALSE(trace.finished.load());
    EXPECT_EQ(trace.holderDiedOn.load(), nullptr);
    dispatcher->close();
    EXPECT_EQ(trace.holderDiedOn.load(), QThread::currentThread()) << "the frame is released at close";
    EXPECT_TRUE(dispatcher->isClosed());
    EXPECT_FALSE(dispatcher->post([] {}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(trace.finished.load()) << "a destroyed frame never resumes";
}

TEST_F(DispatcherTest, DeliverPendingResumesWaitingFramesAtOnce)
{
    UiDispatcher dispatcher;
    Trace trace;
    RoundTrip(dispatcher, pool, trace);
    pool.waitForDone();
    dispatcher.deliverPending();
    EXPECT_TRUE(trace.finished.load());
    EXPECT_EQ(trace.foreground.load(), QThread::currentThread());
    EXPECT_EQ(trace.holderDiedOn.load(), QThread::currentThread());
}

TEST_F(DispatcherTest, ResumptionQueuedAfterTheQueueIsGoneIsDestroyedOnTheUiThread)
{
    auto dispatcher = std::make_unique<UiDispatcher>();
    Trace trace;
    WorkerGate gate;
    RoundTrip(*dispatcher, pool, trace, &gate);
    ASSERT_TRUE(gate.waitForArrival());
    dispatcher.reset(); // the worker still holds the coroutine
    gate.open();
    pool.waitForDone(); // its resumption found the queue gone
    EXPECT_FALSE(trace.finished.load());
    (void)QTest::qWaitFor([&] { return trace.holderDiedOn.load() == QThread::currentThread(); }); // checked below
    EXPECT_EQ(trace.holderDiedOn.load(), QThread::currentThread());
    EXPECT_FALSE(trace.finished.load());
}

TEST_F(DispatcherTest, ManyConcurrentRoundTripsAllComeBack)
{
    UiDispatcher dispatcher;
    constexpr int count = 200;
    std::vector<std::unique_ptr<Trace>> traces;
    for (int i = 0; i < count; ++i) {
        traces.push_back(std::make_unique<Trace>());
        RoundTrip(dispatcher, pool, *traces.back());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(traces.begin(), traces.end(), [](const auto& t) { return t->finished.load(); }); }, 20000));
    for (const auto& trace : traces)
        EXPECT_EQ(trace->holderDiedOn.load(), QThread::currentThread());
}

TEST_F(DispatcherTest, ReportsItsThread)
{
    UiDispatcher dispatcher;
    EXPECT_TRUE(dispatcher.isUiThread());
    std::atomic<int> onWorker{-1};
    pool.start([&] { onWorker = dispatcher.isUiThread() ? 1 : 0; });
    pool.waitForDone();
    EXPECT_EQ(onWorker.load(), 0);
}

} // namespace
