#include "FailingAllocation.h"

#include <dlfcn.h>

#include <cstddef>
#include <new>

namespace {

thread_local int failuresLeft = 0;

} // namespace

void LirvoTest::FailNextAllocationsOnThisThread(int count)
{
    failuresLeft = count;
}

// The next definition in load order (AddressSanitizer's, or the C++ library's), so that every block
// still goes to the operator delete made for it.
void* operator new(std::size_t size)
{
    if (failuresLeft > 0) {
        --failuresLeft;
        throw std::bad_alloc();
    }
    using New = void* (*)(std::size_t);
    static const New next = reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znwm"));
    return next(size);
}
