#pragma once

#include "render/BitmapCache.h"
#include "viewer/MemoryBound.h"

#include <cstdint>

namespace LirvoTest {

// The resident memory the viewer must stay within on any file (see MemoryBound).
inline constexpr int64_t ViewerMemoryBoundKiB = Lirvo::MemoryBound::Total / 1024;

// The same bound for a process that holds no page bitmaps (a test's child): all but the cache's share.
inline constexpr int64_t BoundWithoutBitmapCacheKiB = ViewerMemoryBoundKiB - Lirvo::BitmapCache::kDefaultBudgetBytes / 1024;

} // namespace LirvoTest
