#pragma once

#include "render/BitmapCache.h"
#include "render/MuPdfBaseContext.h"

#include <cstdint>

namespace LirvoTest {

// The resident memory the viewer must stay within on any file: its page bitmap cache, MuPDF's store,
// and 150 MiB for everything else (662 MiB).
inline constexpr int64_t ViewerMemoryBoundKiB =
    (Lirvo::BitmapCache::kDefaultBudgetBytes + int64_t(Lirvo::MuPdfBaseContext::StoreLimit) + (int64_t(150) << 20))
    / 1024;

// The same bound for a process that holds no page bitmaps (a test's child): all but the cache's share.
inline constexpr int64_t BoundWithoutBitmapCacheKiB = ViewerMemoryBoundKiB - Lirvo::BitmapCache::kDefaultBudgetBytes / 1024;

} // namespace LirvoTest
