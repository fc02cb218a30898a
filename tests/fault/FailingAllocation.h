#pragma once

namespace LirvoTest {

// Makes the next `count` calls of the global operator new on the calling thread throw
// std::bad_alloc, as they would with no memory left; every other thread, and this one afterwards,
// allocates as usual. An executable that calls this has its operator new replaced by one that
// forwards to the one it replaces.
void FailNextAllocationsOnThisThread(int count);

} // namespace LirvoTest
