#pragma once

namespace Lirvo {

// Gives back to the system the memory malloc's heaps keep of blocks freed: whole free pages anywhere in
// them, and the free end of the main heap. malloc keeps it for later blocks of the thread that freed it,
// and a job that ran on many threads leaves tens of MiB so. Called once such a job has ended, not after
// every page: memory given back is paid for again, a fault per page, by whoever uses it next.
// Any thread; takes the heaps' locks for as long as it walks them (a few milliseconds).
void ReturnFreedHeapMemory();

} // namespace Lirvo
