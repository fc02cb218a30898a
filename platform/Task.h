#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace Lirvo {

// An asynchronous operation that a coroutine awaits (co_await SomethingAsync()). It starts when
// awaited, or when a CoroutineScope spawns it as a root, and runs on the calling thread up to its first
// suspension; the awaiting coroutine continues on whichever thread the operation ends, or receives
// its exception there.
//
// Ownership: the frame belongs to the Task object, and destroying a Task destroys its frame, with the
// Tasks that frame is awaiting, down the whole chain. Every chain starts at a root of a CoroutineScope,
// which destroys what is still suspended when it closes, on the UI thread.
//
// Threading: the body's locals die on the thread where the body ends. An operation that ends on a
// worker thread returns to the UI thread first (resume_foreground) when it or the coroutine awaiting
// it holds UI-thread objects.
class Task {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        struct ResumeAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) const noexcept
            {
                auto next = self.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        // The awaiting coroutine continues where the operation ends.
        ResumeAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    Task(Task&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Task& operator=(Task&&) = delete;
    ~Task()
    {
        if (handle)
            handle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        handle.promise().continuation = awaiting;
        return handle;
    }
    void await_resume() const
    {
        if (handle.promise().error)
            std::rethrow_exception(handle.promise().error);
    }

private:
    explicit Task(std::coroutine_handle<promise_type> h) : handle(h) {}
    std::coroutine_handle<promise_type> handle;
};

} // namespace Lirvo
