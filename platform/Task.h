#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace Lirvo {

// An asynchronous operation that a coroutine awaits (co_await SomethingAsync()): it starts when
// awaited, and the awaiting coroutine continues on whichever thread the operation ends, or receives
// its exception there. Fire-and-forget starters use FireAndForget instead.
// The frame belongs to the Task object; an operation that ends on a worker thread must first return
// to the UI thread (resume_foreground) when the awaiting coroutine holds UI-thread objects.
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
