#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace LirvoTest {

// Whether any page of the `length` bytes from `start` is mapped in this process: mincore fails with
// ENOMEM for a page that is not, so each page is asked on its own.
inline bool AnyPageMapped(const void* start, size_t length)
{
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(start) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(start) + length;
    unsigned char resident = 0;
    for (uintptr_t at = first; at < end; at += page)
        if (mincore(reinterpret_cast<void*>(at), page, &resident) == 0)
            return true;
    return false;
}

// How many of this process's mappings (lines of /proc/self/maps) the `length` bytes from `start`
// touch: one for a block the system keeps as one piece, which it can grow or move whole.
inline int MappingsOver(const void* start, size_t length)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(start);
    const uintptr_t end = first + length;
    FILE* const maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return -1;
    int count = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        if (std::sscanf(line, "%lx-%lx", &low, &high) == 2 && low < end && high > first)
            ++count;
    }
    std::fclose(maps);
    return count;
}

} // namespace LirvoTest
