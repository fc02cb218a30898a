#include "platform/CoroutineScope.h"

#include "platform/UiDispatcher.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace Lirvo {

// What the scope shares with its awaiters and queue handles, which may outlive it. Workers read
// `closed` while the UI thread sets it, hence the atomic.
struct CoroutineScopeState {
    CoroutineScopeState(UiQueue ui, QThread* uiThread) : ui(std::move(ui)), uiThread(uiThread) {}
    const UiQueue ui;
    QThread* const uiThread;
    std::atomic<bool> closed{false};
    std::stop_source closing;
};

namespace {

// The coroutine that owns one spawned task. It is created suspended so Spawn can register it before
// it runs, and unregisters and frees itself when it ends; close() destroys the ones that never end.
struct RootCoroutine {
    struct promise_type {
        std::set<std::coroutine_handle<>>* roots = nullptr;

        RootCoroutine get_return_object() noexcept
        {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() noexcept
        {
            roots->erase(std::coroutine_handle<promise_type>::from_promise(*this));
            return {};
        }
        void return_void() const noexcept {}
        // Never reached: the body catches everything the task throws, and the way back from a worker
        // does not throw (ForegroundAwaiter).
        void unhandled_exception() const noexcept { std::terminate(); }
    };

    std::coroutine_handle<promise_type> handle;
};

RootCoroutine RunRoot(Task task, ScopeQueue queue)
{
    QThread* const uiThread = QThread::currentThread(); // Spawn starts every root on the UI thread
    try {
        co_await task;
    } catch (...) {
        // Dropped: a spawned task is fire-and-forget.
    }
    // The root and the finished task frame it holds are destroyed where they were made, and the
    // scope's set of roots is only touched there.
    if (QThread::currentThread() != uiThread)
        co_await resume_foreground(queue);
}

} // namespace

CoroutineScope::CoroutineScope(const UiDispatcher& dispatcher, QThreadPool& pool)
    : state_(std::make_shared<CoroutineScopeState>(dispatcher.queue(), dispatcher.thread())), pool_(&pool)
{
    Q_ASSERT(dispatcher.isUiThread());
}

CoroutineScope::~CoroutineScope()
{
    close();
}

void CoroutineScope::Spawn(Task task)
{
    Q_ASSERT(QThread::currentThread() == state_->uiThread);
    if (isClosed())
        return; // `task` is destroyed here, unstarted, with what it holds
    const auto root = RunRoot(std::move(task), queue()).handle;
    root.promise().roots = &roots_;
    roots_.insert(root);
    root.resume();
}

void CoroutineScope::close()
{
    Q_ASSERT(QThread::currentThread() == state_->uiThread);
    // Closed first: a job the pool has not started yet then leaves its frame alone.
    if (state_->closed.exchange(true))
        return;
    state_->closing.request_stop();
    pool_->waitForDone();
    // Destroying a frame runs destructors that may reach back into the scope; they find it closed
    // and the set already empty.
    for (std::coroutine_handle<> root : std::exchange(roots_, {}))
        root.destroy();
}

bool CoroutineScope::isClosed() const
{
    return state_->closed.load();
}

ScopeQueue CoroutineScope::queue() const
{
    return ScopeQueue(state_);
}

std::stop_token CoroutineScope::stopToken() const
{
    return state_->closing.get_token();
}

BackgroundAwaiter::BackgroundAwaiter(const CoroutineScope& scope) : state_(scope.state_), pool_(scope.pool_) {}

void BackgroundAwaiter::await_suspend(std::coroutine_handle<> handle) const
{
    if (state_->closed.load())
        return;
    pool_->start([state = state_, handle] {
        if (!state->closed.load())
            handle.resume();
    });
}

void ForegroundAwaiter::await_suspend(std::coroutine_handle<> handle) const
{
    // Copied first: once posted, the frame, and this awaiter in it, may resume and go at any moment.
    const std::shared_ptr<CoroutineScopeState> state = queue_.state_;
    const auto post = [&state, handle] {
        state->ui.post([state, handle] {
            if (!state->closed.load())
                handle.resume();
        });
    };
    // On the UI thread a failed post reaches the coroutine as an exception where it awaits, as any
    // other would. On a worker that would resume the frame there: it tries again instead, and stops
    // trying once the scope closes (close() waits for the pool, then destroys the frame).
    if (QThread::currentThread() == state->uiThread) {
        post();
        return;
    }
    constexpr auto RetryInterval = std::chrono::milliseconds(10);
    for (;;) {
        try {
            post();
            return;
        } catch (...) {
            if (state->closed.load())
                return;
        }
        std::this_thread::sleep_for(RetryInterval);
    }
}

} // namespace Lirvo
