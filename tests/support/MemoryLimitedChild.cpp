/*
 * Forks a child that runs a test body under an address-space limit and an alarm, then reaps it in
 * the parent and reports how it ended, how long it took and its peak resident size. The child
 * never returns into the caller: each way out of it goes through _exit or a signal.
 */
#include "MemoryLimitedChild.h"

#include "render/FreedHeapMemory.h"

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace LirvoTest {

LimitedChildResult RunUnderMemoryLimit(uint64_t addressLimitBytes, unsigned timeoutSeconds,
    const std::function<int()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const rlimit limit{rlim_t(addressLimitBytes), rlim_t(addressLimitBytes)};
        // A child that cannot set the limit ends with 126 before the body runs.
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(126);
        ::alarm(timeoutSeconds);
        Lirvo::MapLargeHeapBlocksApart(); // as the program sets malloc up
        int code = 125; // an exception must not unwind into the parent's copy of the test
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    rusage usage{};
    // Waiting is retried when a signal interrupts it; wait4 also fills in the child's resource
    // use.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("wait4 failed");
    }
    LimitedChildResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peakRssKiB = usage.ru_maxrss;
    return result;
}

} // namespace LirvoTest
