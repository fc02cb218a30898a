/*
 * Fixes glibc's mapping threshold at LargeBlockBytes once per process, however often it is called.
 */
#include "render/LargeBlockMemory.h"

#include <malloc.h>

#include <mutex>

namespace Lirvo {

void ReturnLargeBlocksToTheSystem()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, int(LargeBlockBytes)); });
}

} // namespace Lirvo
