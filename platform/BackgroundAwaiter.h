#pragma once

#include <QThreadPool>

#include <coroutine>

namespace Lirvo {

// co_await resume_background(pool): the coroutine continues on a thread of `pool` (the global pool
// when none is given). The owner of the work waits for the pool (QThreadPool::waitForDone) before it
// tears down what the workers use.
//
// Threading: a coroutine running on a pool thread touches no UI object and must not end there while
// its frame holds UI-thread objects; it returns with resume_foreground first.
class BackgroundAwaiter {
public:
    explicit BackgroundAwaiter(QThreadPool* pool) : pool_(pool ? pool : QThreadPool::globalInstance()) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        pool_->start([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}

private:
    QThreadPool* pool_;
};

inline BackgroundAwaiter resume_background(QThreadPool* pool = nullptr)
{
    return BackgroundAwaiter(pool);
}

} // namespace Lirvo
