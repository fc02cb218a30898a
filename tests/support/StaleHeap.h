#pragma once

// Leaves freed heap blocks full of one number, as a long-running program leaves its heap full of
// old data: code that reads memory it never wrote then finds that number instead of the zeros a
// fresh process tends to give.

#include <cstdlib>
#include <vector>

namespace LirvoTest {

// Small blocks of the sizes malloc hands out for short lists, each filled with `value` as ints and
// freed; the next small allocations on this thread reuse them.
inline void LeaveStaleIntsInFreedBlocks(int value)
{
    std::vector<void*> blocks;
    for (size_t size = 48; size <= 160; size += 16) {
        for (int i = 0; i < 32; ++i) {
            int* block = static_cast<int*>(std::malloc(size));
            if (!block)
                continue;
            for (size_t j = 0; j < size / sizeof(int); ++j)
                block[j] = value;
            blocks.push_back(block);
        }
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
}

} // namespace LirvoTest
