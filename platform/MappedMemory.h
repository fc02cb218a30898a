#pragma once

#include <cstddef>

namespace Lirvo {

// `bytes` rounded up to whole pages of the system.
size_t WholePages(size_t bytes);

// `length` bytes (whole pages) of fresh anonymous memory, null when nothing can be mapped. A block of
// 2 MiB or more starts on a 2 MiB boundary and is asked to be backed by huge pages where the system
// allows it, so that its first use costs a fault per 2 MiB, not per 4 KiB. Given back with munmap.
unsigned char* MapBlock(size_t length);

// `block`, `length` bytes from MapBlock, grown to `newLength` (whole pages, larger): where it is when
// the addresses after it are free and it starts on a 2 MiB boundary, else moved to a block as MapBlock
// places it. Its pages move with it, uncopied. The new part is fresh memory, and a grown block of 2 MiB
// or more is asked to be backed by huge pages. Null when it cannot grow: `block` is then as it was.
unsigned char* GrowBlock(unsigned char* block, size_t length, size_t newLength);

} // namespace Lirvo
