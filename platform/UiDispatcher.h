#pragma once

#include <QtGlobal>

#include <coroutine>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace Lirvo {

struct UiDispatcherState;
class UiQueue;

// The queue of work for the UI thread: callables and coroutine resumptions posted from any thread run
// on the thread that created the dispatcher (the UI thread), in the order they were posted, each from
// Qt's event loop. Exceptions thrown by a callable are caught and dropped there.
//
// Lifetime and teardown. Awaiters and posters share the queue's state, not the dispatcher object, so
// posting never touches freed memory. The owner's teardown is: make sure no worker can post any more
// (QThreadPool::waitForDone), then either deliverPending() (the suspended coroutines resume and see
// that the window is closing) or close()/destroy the dispatcher, which destroys every frame still
// waiting without resuming it, on the UI thread, so what the frames hold is released there.
//
// A resumption posted after close() cannot run here. Its frame is never resumed: it is handed to the
// application object (its thread, normally the UI thread) to be destroyed there; when no application
// object exists it is destroyed at once on the posting thread (a program that drains its pool before
// closing its dispatcher never reaches this). A callable posted after close() is dropped and post()
// returns false.
class UiDispatcher {
public:
    UiDispatcher(); // on the UI thread
    ~UiDispatcher(); // close(), on the UI thread

    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    // Any thread. False when the dispatcher is closed (the callable is dropped on the calling thread).
    bool post(std::function<void()> work) const;

    // Any thread. The coroutine resumes on the UI thread; after close() its frame is destroyed (above).
    void postResumption(std::coroutine_handle<> handle) const;

    // UI thread: runs what is queued now, in order (what those items post meanwhile waits for the loop).
    void deliverPending();

    // UI thread: refuses further work and destroys every queued item without running it.
    void close();

    bool isClosed() const;
    bool isUiThread() const; // the calling thread is the dispatcher's thread
    QThread* thread() const;

    std::shared_ptr<UiDispatcherState> state() const { return state_; }

    // A copyable handle on this queue that stays safe to post to after the dispatcher is gone. A
    // coroutine takes it on the UI thread before it leaves, and returns with resume_foreground(queue).
    UiQueue queue() const;

    static void postResumption(const std::shared_ptr<UiDispatcherState>& state, std::coroutine_handle<> handle);

private:
    std::shared_ptr<UiDispatcherState> state_;
};

// co_await resume_foreground(dispatcher): the coroutine continues on the dispatcher's (UI) thread,
// always through the queue, also when it is already there.
class ForegroundAwaiter {
public:
    explicit ForegroundAwaiter(std::shared_ptr<UiDispatcherState> state) : state_(std::move(state)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // Copy first: posting may destroy the frame, and with it this awaiter.
        auto state = state_;
        UiDispatcher::postResumption(state, handle);
    }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<UiDispatcherState> state_;
};

// A copyable handle on a UiDispatcher's queue (see UiDispatcher::queue). Any thread.
class UiQueue {
public:
    UiQueue() = default;
    explicit UiQueue(std::shared_ptr<UiDispatcherState> state) : state_(std::move(state)) {}

    bool post(std::function<void()> work) const; // false when closed or empty
    bool isClosed() const;                       // true for an empty handle too
    std::shared_ptr<UiDispatcherState> state() const { return state_; }

private:
    std::shared_ptr<UiDispatcherState> state_;
};

// Only for use on the UI thread, where the dispatcher is known to be alive; a coroutine that waits on
// another thread first takes dispatcher.queue().
inline ForegroundAwaiter resume_foreground(const UiDispatcher& dispatcher)
{
    return ForegroundAwaiter(dispatcher.state());
}

inline ForegroundAwaiter resume_foreground(const UiQueue& queue)
{
    return ForegroundAwaiter(queue.state());
}

} // namespace Lirvo
