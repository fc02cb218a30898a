#pragma once

#include <cstddef>

namespace Lirvo {

// Blocks of this size or more that the program takes from malloc get memory of their own from the
// system, which goes back to it when they are freed. MuPDF's own blocks of 1 MiB or more are mapped
// apart by its allocator (MuPdfMemoryBudget) whatever this says.
inline constexpr size_t HeapMappedBlockBytes = size_t(4) << 20;

// By default malloc raises the size from which it maps blocks apart to that of the largest block freed
// (up to 32 MiB), and serves the blocks below it from its heaps, which keep freed memory for later
// blocks of the same thread instead of giving it back: libjpeg's buffers of a whole progressive image,
// taken on the render threads, then stay in each thread's heap once freed. This fixes the size at
// HeapMappedBlockBytes for the whole process. Call it once, before any thread starts (the application
// object starts some), so that no thread's heap has served a large block before.
void MapLargeHeapBlocksApart();

// Gives back to the system the memory malloc's heaps keep of blocks freed: whole free pages anywhere in
// them, and the free end of the main heap. malloc keeps it for later blocks of the thread that freed it,
// and a job that ran on many threads leaves tens of MiB so. Called once such a job has ended, not after
// every page: memory given back is paid for again, a fault per page, by whoever uses it next.
// Any thread; takes the heaps' locks for as long as it walks them (a few milliseconds).
void ReturnFreedHeapMemory();

} // namespace Lirvo
