#include "render/FreedHeapMemory.h"

#include <malloc.h>

namespace Lirvo {

void ReturnFreedHeapMemory()
{
    malloc_trim(0);
}

} // namespace Lirvo
