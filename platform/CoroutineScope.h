#pragma once

#include "platform/Task.h"

#include <coroutine>
#include <memory>
#include <set>
#include <stop_token>

class QThreadPool;

namespace Lirvo {

class UiDispatcher;
struct CoroutineScopeState;

// The UI queue of a CoroutineScope as a copyable handle. A coroutine takes it (scope.queue()) on the
// UI thread before it leaves, and comes back with co_await resume_foreground(queue). Any thread; it
// stays safe to use after the scope is gone (a resumption then finds the scope closed).
class ScopeQueue {
private:
    friend class CoroutineScope;
    friend class ForegroundAwaiter;
    explicit ScopeQueue(std::shared_ptr<CoroutineScopeState> state) : state_(std::move(state)) {}
    std::shared_ptr<CoroutineScopeState> state_;
};

// Owns every top-level coroutine of its owner (a window): each one is a root, started by Spawn, that
// runs a Task and frees itself when the task is over. Whatever a root still holds when the scope
// closes (the frames of the tasks it awaits, and what they hold) is destroyed by close(), on the UI
// thread, without being resumed; no queued item of the dispatcher or job of the pool owns a frame.
//
// Threading: the scope is made, used and destroyed on the UI thread; queue(), isClosed() and the
// awaiters below may be used on any thread. A root is created and destroyed on the UI thread: a task
// that ends on a worker thread is brought back through the queue before its root frame goes.
// close() must not be called from inside a coroutine of the scope (it destroys that coroutine).
class CoroutineScope {
public:
    CoroutineScope(const UiDispatcher& dispatcher, QThreadPool& pool); // UI thread
    ~CoroutineScope(); // close()

    CoroutineScope(const CoroutineScope&) = delete;
    CoroutineScope& operator=(const CoroutineScope&) = delete;

    // UI thread. Starts `task` at once, running synchronously on the calling thread up to its first
    // suspension, as a root owned by this scope. An exception leaving the task is dropped: a task that
    // must react to its failure catches it itself. Once the scope is closed, `task` is destroyed
    // without ever starting.
    void Spawn(Task task);

    // UI thread. Refuses further spawns; from now on no awaiter of this scope resumes a coroutine;
    // stops stopToken(), so work on the pool that can end early does; waits for the pool so no frame
    // runs on a worker; then destroys every root still alive, here, without resuming it. Destroying a
    // root destroys the Task objects it holds, so the whole chain of awaited tasks goes with it.
    // Idempotent.
    void close();

    bool isClosed() const; // any thread
    ScopeQueue queue() const;
    // Any thread. Stopped by close() before it waits for the pool; its stop callbacks run there, on
    // the UI thread.
    std::stop_token stopToken() const;

private:
    friend class BackgroundAwaiter;

    std::shared_ptr<CoroutineScopeState> state_;
    QThreadPool* pool_;
    std::set<std::coroutine_handle<>> roots_; // the roots alive now; UI thread only
};

// co_await resume_background(scope): the coroutine continues on a thread of the scope's pool. Once
// the scope is closed it is never resumed; it waits for close() to destroy its root.
// A coroutine on a worker touches no UI object; it returns with resume_foreground first.
class BackgroundAwaiter {
public:
    explicit BackgroundAwaiter(const CoroutineScope& scope);
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}

private:
    std::shared_ptr<CoroutineScopeState> state_;
    QThreadPool* pool_;
};

// co_await resume_foreground(queue): the coroutine continues on the UI thread, always through the
// dispatcher's queue, also when it is already there. When the resumption runs after the scope was
// closed, the frame is not resumed (the scope has destroyed it). When the dispatcher is closed and
// refuses the post, the frame stays suspended until the scope destroys it. A post that throws (no
// memory for the queued item) throws at the co_await on the UI thread; on a worker it is tried again
// until it succeeds or the scope closes, so the coroutine never continues there, not even with an
// exception.
class ForegroundAwaiter {
public:
    explicit ForegroundAwaiter(ScopeQueue queue) : queue_(std::move(queue)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}

private:
    ScopeQueue queue_;
};

inline BackgroundAwaiter resume_background(const CoroutineScope& scope)
{
    return BackgroundAwaiter(scope);
}

inline ForegroundAwaiter resume_foreground(const ScopeQueue& queue)
{
    return ForegroundAwaiter(queue);
}

} // namespace Lirvo
