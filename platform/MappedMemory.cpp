#include "platform/MappedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace Lirvo {

namespace {

constexpr size_t HugePage = size_t(2) << 20;

size_t RoundUp(size_t bytes, size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

size_t WholePages(size_t bytes)
{
    return RoundUp(bytes, size_t(sysconf(_SC_PAGESIZE)));
}

unsigned char* MapBlock(size_t length)
{
    if (length < HugePage) {
        void* const memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : static_cast<unsigned char*>(memory);
    }
    // One huge page more than needed, and the parts before and after the aligned block unmapped.
    void* const mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = RoundUp(start, HugePage);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const size_t tail = start + HugePage - aligned; tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    auto* const block = reinterpret_cast<unsigned char*>(aligned);
    madvise(block, length, MADV_HUGEPAGE); // a hint: without huge pages the block is plain memory
    return block;
}

unsigned char* GrowBlock(unsigned char* block, size_t length, size_t newLength)
{
    unsigned char* grown = nullptr;
    if (newLength < HugePage || reinterpret_cast<uintptr_t>(block) % HugePage == 0) {
        void* const inPlace = mremap(block, length, newLength, 0);
        if (inPlace != MAP_FAILED)
            grown = static_cast<unsigned char*>(inPlace);
    }
    if (!grown) {
        // Moved and grown in one call onto the place of a block placed as a new one would be, so that
        // the block stays one mapping, which the next growth can extend or move again.
        unsigned char* const place = MapBlock(newLength);
        if (!place)
            return nullptr;
        if (mremap(block, length, newLength, MREMAP_MAYMOVE | MREMAP_FIXED, place) == MAP_FAILED) {
            munmap(place, newLength);
            return nullptr;
        }
        grown = place;
    }
    if (newLength >= HugePage)
        madvise(grown, newLength, MADV_HUGEPAGE); // the old pages brought their own mapping's hints
    return grown;
}

} // namespace Lirvo
