#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>

namespace Lirvo {

// The generation of a tab's work. It only grows, always on the UI thread; work that leaves the UI
// thread takes it when it starts and drops its result when it finds another value on its return.
// Work that can end early (a page render) also registers on stopToken() when it starts: advancing
// the generation stops it, since nobody wants its result any more.
class TabGeneration {
public:
    TabGeneration() = default;
    TabGeneration(const TabGeneration&) = delete;
    TabGeneration& operator=(const TabGeneration&) = delete;

    int64_t load() const { return value.load(); } // any thread

    // UI thread. Moves to the next generation, stops the work of the current one (its stop callbacks
    // run here) and returns the new value.
    int64_t advance();

    // UI thread. Stopped when the generation advances past the current one.
    std::stop_token stopToken() const { return currentWork.get_token(); }

private:
    std::atomic<int64_t> value{0};
    std::stop_source currentWork;
};

} // namespace Lirvo
