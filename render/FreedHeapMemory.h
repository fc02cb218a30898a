#pragma once

namespace Lirvo {

// Gives back to the system the memory malloc's heaps keep of blocks freed: whole free pages anywhere in
// them, and the free end of the main heap. malloc keeps it for later blocks of the thread that freed it,
// and renders on many threads leave tens of MiB so; called at moments when nothing is being drawn, so
// that the memory the next renders need is not taken away from them page by page.
// Any thread; takes the heaps' locks for as long as it walks them (a few milliseconds).
void ReturnFreedHeapMemory();

} // namespace Lirvo
