// malloc's large blocks go back to the system when freed once the program has fixed the size from
// which they are mapped apart, however large a block was freed before.
#include "MappedRange.h"
#include "MemoryLimitedChild.h"
#include "render/FreedHeapMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace Lirvo;

TEST(FreedHeapMemory, LargeBlocksGoBackWhenFreedWhateverWasFreedBefore)
{
#if defined(LIRVO_ASAN_BUILD)
    GTEST_SKIP() << "AddressSanitizer's malloc has no such setting";
#else
    MapLargeHeapBlocksApart();
    // Called through pointers the compiler cannot see through, so that each block is really taken.
    void* (*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    // A larger block freed first would raise the size from which malloc maps blocks apart to its own.
    const size_t larger = size_t(30) << 20;
    std::thread([&] {
        void* block = allocate(larger);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, larger);
        release(block);
    }).join();
    for (const size_t size : {HeapMappedBlockBytes, size_t(16) << 20}) {
        SCOPED_TRACE(size);
        // On a thread of its own, as libjpeg's buffers on a render thread, whose heap keeps what it frees.
        void* block = nullptr;
        std::thread([&] {
            block = allocate(size);
            ASSERT_NE(block, nullptr);
            std::memset(block, 2, size);
            release(block);
        }).join();
        EXPECT_FALSE(LirvoTest::AnyPageMapped(block, size)) << "given back when freed";
    }
#endif
}
