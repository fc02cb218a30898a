#pragma once

#include <cstddef>

namespace Lirvo {

// Blocks of this size or more that the program takes from malloc get memory of their own from the
// system, which goes back to it when they are freed.
inline constexpr size_t LargeBlockBytes = size_t(4) << 20;

// By default malloc raises the size from which it maps blocks apart to that of the largest block freed
// (up to 32 MiB), and serves the blocks below it from its heaps, which keep freed memory for later
// blocks instead of giving it back. MuPDF's decoded images and working buffers and a print job's page
// images come and go on several threads, and each thread's heap kept what it had once held: over a
// hundred MiB beyond the memory bound. Fixing the size at LargeBlockBytes gives large blocks back as
// they are freed.
//
// Sets malloc's option for the whole process, once. The first MuPdfBaseContext calls it, on the UI
// thread, before any render starts.
void ReturnLargeBlocksToTheSystem();

} // namespace Lirvo
