/*
 * Checks UiDispatcher, the queue that runs callables on the thread it was created on. Posts run
 * later, never inside post, and in posting order, with posts from pool workers after the earlier
 * ones. An exception from one callable leaves the next to run. close() destroys queued callables
 * on the UI thread without running them and refuses later posts. A UiQueue taken from a dispatcher
 * refuses work once the dispatcher is destroyed. Holder, shared into a callable, records the
 * thread on which the callable's captured state is finally released.
 */
#include "platform/UiDispatcher.h"

#include "support/QtTestApplication.h"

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

namespace {

// Stands for what a queued callable holds: records the thread it dies on.
struct Holder {
    // Tests keep the Holder in a shared_ptr captured by the callable, so its destructor runs
    // wherever the last copy of the callable is destroyed.
    explicit Holder(std::atomic<QThread*>* diedOn) : diedOn(diedOn) {}
    ~Holder() { diedOn->store(QThread::currentThread()); }
    std::atomic<QThread*>* diedOn;
};

class DispatcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }
    // Each test gets its own pool, so jobs of one test cannot run during another.
    QThreadPool pool;
};

TEST_F(DispatcherTest, CallablesRunOnTheUiThreadInPostingOrder)
{
    UiDispatcher dispatcher;
    std::vector<int> order;
    std::vector<QThread*> threads;
    // Fifty posts from the UI thread, each of which must be accepted.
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
    // The UI thread has not processed events since posting, so nothing queued can have run.
    EXPECT_TRUE(order.empty()) << "posting never runs the work at once";
    (void)QTest::qWaitFor([&] { return order.size() == size_t(100); }); // checked below
    EXPECT_EQ(order.size(), size_t(100));
    // All UI posts were queued before the worker's, so the order must be exactly 0 to 99.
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
    // This callable setting the flag shows that the throw from the first did not stop the queue.
    dispatcher.post([&after] { after = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return after; }));
}

TEST_F(DispatcherTest, CloseDestroysQueuedCallablesOnTheUiThreadWithoutRunningThem)
{
    UiDispatcher dispatcher;
    std::atomic<QThread*> holderDiedOn{nullptr};
    std::atomic<bool> ran{false};
    // The Holder is made on a worker and captured by the posted callable; after the job ends, the
    // queued callable holds its only copy.
    pool.start([&] {
        auto holder = std::make_shared<Holder>(&holderDiedOn);
        dispatcher.post([holder, &ran] { ran = true; });
    });
    pool.waitForDone();
    EXPECT_EQ(holderDiedOn.load(), nullptr) << "the queued callable keeps what it holds";
    // close() is called on the UI thread, so destroying the queued callable here releases the
    // Holder on this thread.
    dispatcher.close();
    EXPECT_EQ(holderDiedOn.load(), QThread::currentThread());
    EXPECT_FALSE(dispatcher.post([&ran] { ran = true; }));
    // Processing events would run anything still queued; ran staying false shows nothing was.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load());
}

TEST_F(DispatcherTest, QueueRefusesWorkOnceTheDispatcherIsGone)
{
    auto dispatcher = std::make_unique<UiDispatcher>();
    // The queue is taken before the dispatcher is destroyed and outlives it.
    const UiQueue queue = dispatcher->queue();
    dispatcher.reset();
    std::atomic<QThread*> holderDiedOn{nullptr};
    std::atomic<QThread*> worker{nullptr};
    std::atomic<int> accepted{-1};
    pool.start([&] {
        worker = QThread::currentThread();
        auto holder = std::make_shared<Holder>(&holderDiedOn);
        // The refused callable holds a copy of holder; after holder.reset() drops the worker's own
        // copy, the Holder dies on the worker only if post already destroyed the refused callable.
        accepted = queue.post([holder] {}) ? 1 : 0;
        holder.reset();
    });
    pool.waitForDone();
    EXPECT_EQ(accepted.load(), 0);
    EXPECT_EQ(holderDiedOn.load(), worker.load()) << "a refused callable is dropped on the posting thread";
}

TEST_F(DispatcherTest, ReportsItsThread)
{
    UiDispatcher dispatcher;
    // The dispatcher was created on the test's thread, which makes that its UI thread.
    EXPECT_TRUE(dispatcher.isUiThread());
    EXPECT_EQ(dispatcher.thread(), QThread::currentThread());
    std::atomic<int> onWorker{-1};
    pool.start([&] { onWorker = dispatcher.isUiThread() ? 1 : 0; });
    pool.waitForDone();
    EXPECT_EQ(onWorker.load(), 0);
}

} // namespace
