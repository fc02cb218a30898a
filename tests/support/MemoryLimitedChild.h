#pragma once

#include <cstdint>
#include <functional>

namespace LirvoTest {

struct LimitedChildResult {
    bool exited = false;    // ended through _exit/return, not by a signal
    int exitCode = -1;      // when exited
    int signal = 0;         // when not exited (SIGALRM: it ran past its time)
    double seconds = 0;     // wall time from fork to reaping
    int64_t peakRssKiB = 0; // the child's largest resident set
};

// Runs `body` in a forked child under an address-space limit (RLIMIT_AS) of `addressLimitBytes` and
// a SIGALRM after `timeoutSeconds`; the child ends with _exit(body()). For work that might take
// memory without bound (the corpus bombs), never to be run in the test process itself.
//
// Not under AddressSanitizer: its shadow memory needs far more address space than any useful limit;
// callers skip there (LIRVO_ASAN_BUILD tells them).
// The child is single-threaded: `body` must not rely on threads the parent had.
LimitedChildResult RunUnderMemoryLimit(uint64_t addressLimitBytes, unsigned timeoutSeconds,
    const std::function<int()>& body);

} // namespace LirvoTest

#if defined(__SANITIZE_ADDRESS__)
#define LIRVO_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LIRVO_ASAN_BUILD 1
#endif
#endif
