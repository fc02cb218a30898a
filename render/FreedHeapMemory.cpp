/*
 * Applies the two glibc malloc settings that the header describes.
 */
#include "render/FreedHeapMemory.h"

#include <malloc.h>

namespace Lirvo {

void MapLargeHeapBlocksApart()
{
    mallopt(M_MMAP_THRESHOLD, int(HeapMappedBlockBytes));
}

void ReturnFreedHeapMemory()
{
    malloc_trim(0);
}

} // namespace Lirvo
