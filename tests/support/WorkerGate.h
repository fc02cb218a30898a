#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace LirvoTest {

// Holds worker threads at a point the test chooses: a worker calls arriveAndWait(); the test waits
// until a worker has arrived (waitForArrival), does what must happen while it is held, then open()s
// the gate. Thread-safe; the gate must outlive the workers that use it.
class WorkerGate {
public:
    void arriveAndWait()
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }

    bool waitForArrival(int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return arrived_ >= count; });
    }

    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    int arrived() const
    {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

} // namespace LirvoTest
