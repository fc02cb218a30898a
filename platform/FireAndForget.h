#pragma once

#include <atomic>
#include <coroutine>

namespace Lirvo {

// The one task type of the program's coroutines: started at once, runs on the calling thread up to its
// first suspension, never awaited, and frees its own frame when it ends.
//
// Every exception that leaves the body is caught here and dropped: a fire-and-forget operation ends
// quietly, and no exception can reach Qt's event loop through a resumption. Code that must react to a
// failure catches it inside the body.
//
// Threading: the frame is destroyed on the thread that runs its last step. A coroutine that holds
// UI-thread objects (a shared PdfTabInfo, widgets) must be back on the UI thread when it ends or when
// it is destroyed; see UiDispatcher for the teardown of suspended frames.
struct FireAndForget {
    struct promise_type {
        FireAndForget get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { swallowedExceptions.fetch_add(1, std::memory_order_relaxed); }
    };

    // How many exceptions the task type has dropped in this process (for tests and diagnostics).
    static inline std::atomic<long> swallowedExceptions{0};
};

} // namespace Lirvo
