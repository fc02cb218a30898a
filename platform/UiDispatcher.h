#pragma once

#include <functional>
#include <memory>

class QThread;

namespace Lirvo {

struct UiDispatcherState;
class UiQueue;

// The queue of work for the UI thread: callables posted from any thread run on the thread that
// created the dispatcher (the UI thread), in the order they were posted, each from Qt's event loop.
// Exceptions thrown by a callable are caught and dropped there.
//
// A queued item is only a callable: it never owns a coroutine frame. Coroutines belong to a
// CoroutineScope, whose resumptions travel through this queue and do nothing once their scope is
// closed; closing the dispatcher therefore only drops callables, and a coroutine whose way back is
// refused stays suspended until its scope destroys it.
//
// Lifetime: posters share the queue's state, not the dispatcher object, so posting never touches
// freed memory. After close() a posted callable is dropped on the posting thread and post() returns
// false.
class UiDispatcher {
public:
    UiDispatcher(); // on the UI thread
    ~UiDispatcher(); // close(), on the UI thread

    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    // Any thread. False when the dispatcher is closed (the callable is dropped on the calling thread).
    bool post(std::function<void()> work) const;

    // UI thread: refuses further work and destroys every queued callable, here, without running it.
    void close();

    bool isUiThread() const; // the calling thread is the dispatcher's thread
    QThread* thread() const;

    // A copyable handle on this queue that stays safe to post to after the dispatcher is gone.
    UiQueue queue() const;

private:
    std::shared_ptr<UiDispatcherState> state_;
};

// A copyable handle on a UiDispatcher's queue (see UiDispatcher::queue). Any thread.
class UiQueue {
public:
    explicit UiQueue(std::shared_ptr<UiDispatcherState> state) : state_(std::move(state)) {}

    bool post(std::function<void()> work) const; // false when the dispatcher is closed

private:
    std::shared_ptr<UiDispatcherState> state_;
};

} // namespace Lirvo
