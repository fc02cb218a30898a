#pragma once

#include "render/BitmapCache.h"

#include <cstdint>

namespace Lirvo {

// Room of a bitmap cache's budget lent to page images the cache does not hold, for as long as the
// loan lives: a print job holds one for its page images and its encoding buffers, so that they and the
// screen's bitmaps share one bound. Hold sets the amount; a larger one makes the cache give room at
// once (BitmapCache::Lend). The cache is told that its room is back only when a loan that held any
// ends, not when one falls to nothing between two pages; so the loan is to end after what it covers.
// UI thread; the cache outlives the loan.
class BitmapCacheLoan {
public:
    explicit BitmapCacheLoan(BitmapCache& cache) : cache(cache) {}
    ~BitmapCacheLoan()
    {
        if (borrowed)
            cache.EndLoan(bytes);
    }

    BitmapCacheLoan(const BitmapCacheLoan&) = delete;
    BitmapCacheLoan& operator=(const BitmapCacheLoan&) = delete;

    void Hold(int64_t held)
    {
        if (held > bytes)
            cache.Lend(held - bytes);
        else
            cache.Repay(bytes - held);
        bytes = held;
        borrowed = borrowed || held > 0;
    }

private:
    BitmapCache& cache;
    int64_t bytes = 0;
    bool borrowed = false;
};

} // namespace Lirvo
