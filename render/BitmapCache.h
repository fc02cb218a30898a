#pragma once

#include "render/BitmapCacheKey.h"
#include "render/DisplayBitmap.h"

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace Lirvo {

// The window's one cache of displayable page bitmaps, for every open document. Bounded by bytes
// (4 bytes per pixel, whatever the real storage), least recently used first, except that it protects
// the shown document's keep range at its wanted levels (set before every render pass):
//   - other documents or rotations, and pages of the range at a level that is not wanted, go first;
//   - then pages of the shown document outside the range, farthest from the range first;
//   - bitmaps at their wanted level are never evicted; the cache may then stay over budget.
// Lookup, insertion and removal are constant time on average. UI thread only.
class BitmapCache {
public:
    static constexpr int64_t kDefaultBudgetBytes = 268435456;

    BitmapCache() = default;
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    // Stores `bitmap` under `key` (replacing an equal key) as the most recently used entry, then
    // trims. A bitmap larger than the whole budget, or a null one, is not stored.
    void Put(const BitmapCacheKey& key, DisplayBitmap bitmap);
    // The stored bitmap (now the most recently used), or null.
    DisplayBitmap Lookup(const BitmapCacheKey& key);
    void Erase(const BitmapCacheKey& key);
    // Removes every bitmap of one document; protection is kept and nothing is trimmed.
    void EraseDocument(uint64_t documentId);
    void Clear();
    // Protects pages first..last of a document at one rotation; wantedLevels[i] belongs to page
    // first + i. Takes effect at the next Trim.
    void SetProtection(uint64_t documentId, int32_t first, int32_t last, int32_t rotation,
                       std::vector<int32_t> wantedLevels);
    // Evicts until the bytes fit the budget or only wanted bitmaps remain.
    void Trim();

    int64_t budgetBytes() const { return budget; }
    int64_t usedBytes() const { return used; }
    size_t count() const { return entries.size(); }
    // Whether a key is stored, without making it recently used.
    bool contains(const BitmapCacheKey& key) const { return entries.count(key) != 0; }

private:
    struct BitmapCacheEntry {
        DisplayBitmap bitmap;
        int64_t bytes = 0;
        std::list<BitmapCacheKey>::iterator lruPosition;
    };

    enum class Protection { Evictable, Wanted, Outside };
    Protection Classify(const BitmapCacheKey& key) const;

    const int64_t budget = kDefaultBudgetBytes;
    int64_t used = 0;
    bool protectionActive = false;
    uint64_t protectedDocumentId = 0;
    int32_t protectedFirst = 0;
    int32_t protectedLast = -1;
    int32_t protectedRotation = 0;
    std::vector<int32_t> wantedLevels;
    std::list<BitmapCacheKey> lru; // front: most recently stored or looked up
    std::unordered_map<BitmapCacheKey, BitmapCacheEntry, BitmapCacheKeyHash> entries;
};

} // namespace Lirvo
