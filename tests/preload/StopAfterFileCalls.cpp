// A library for LD_PRELOAD in tests: it passes every write() and rename() of the process on, and
// right after the Nth one returns ends the process at once, as a kill would (no exit handlers, no
// flushing). These are the calls by which a file is replaced, so N = 1, 2, 3, … stops a process at
// every point where a file on disk may have changed. N comes from StopAfterFileCallsVariable.
#include "StopAfterFileCalls.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

std::atomic<long> callsMade{0};

long StopAfter()
{
    static const long limit = [] {
        const char* text = std::getenv(LirvoTest::StopAfterFileCallsVariable);
        return text != nullptr ? std::atol(text) : 0L;
    }();
    return limit;
}

void CountCall()
{
    if (++callsMade == StopAfter())
        ::_exit(LirvoTest::StoppedExitCode);
}

template <typename Function>
Function* Next(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    static auto* const next = Next<ssize_t(int, const void*, size_t)>("write");
    const ssize_t result = next(fd, data, size);
    CountCall();
    return result;
}

extern "C" int rename(const char* from, const char* to)
{
    static auto* const next = Next<int(const char*, const char*)>("rename");
    const int result = next(from, to);
    CountCall();
    return result;
}
