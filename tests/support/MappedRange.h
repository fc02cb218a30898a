#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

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

} // namespace LirvoTest
