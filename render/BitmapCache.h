#pragma once

#include "render/BitmapCacheKey.h"
#include "render/DisplayBitmap.h"
#include "render/PackedBitmap.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Lirvo {

class PageImagePool;

// The window's one cache of displayable page bitmaps, for every open document. Bounded by bytes
// (4 bytes per pixel, whatever the real storage), least recently used first, except that it protects
// the shown document's keep range at its wanted levels (set before every render pass):
//   - other documents or rotations, and pages of the range at a level that is not wanted, go first;
//   - then pages of the shown document outside the range, farthest from the range first;
//   - bitmaps at their wanted level are never evicted; the cache may then stay over budget.
// Lookup, insertion and removal are constant time on average. UI thread only.
//
// A bitmap that only the cache holds and that is not wanted in the keep range can be packed
// (PackedBitmap), and its memory goes back to the cache's image pool, from which the renders draw: a
// far jump or a scroll then renders into memory used before instead of fresh memory, and the cache
// takes far less room than it is charged. Lookup unpacks it again. An entry holds one form at a time,
// so the real memory never exceeds the charge.
//
// Page images held outside the cache (a print job's, see BitmapCacheLoan) borrow room of the same
// budget: the cache then keeps its own bitmaps within what is left, asks for the keep range to narrow
// (roomWanted) when its wanted bitmaps alone no longer fit, and for it to widen again (roomReturned)
// once a loan ends and all the room is back.
class BitmapCache {
public:
    static constexpr int64_t kDefaultBudgetBytes = 268435456;

    BitmapCache();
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
    // Evicts until the bytes fit the room left of the budget or only wanted bitmaps remain.
    void Trim();

    // Lends `bytes` of the budget to images held outside the cache and trims at once; when the wanted
    // bitmaps alone are then over the room, calls the roomWanted function. Repay gives them back as a
    // loan shrinks, and tells nothing: a loan that shrinks and grows again, page after page of a print
    // job, would otherwise have pages drawn that its next page lets go again. EndLoan gives back what a
    // loan still holds at its end; once nothing is lent any more, it calls the roomReturned function.
    void Lend(int64_t bytes);
    void Repay(int64_t bytes);
    void EndLoan(int64_t bytes);
    // Called when a loan leaves the wanted bitmaps no room: the render pump narrows the keep range.
    void setRoomWanted(std::function<void()> function) { roomWanted = std::move(function); }
    // Called when a loan ends and nothing is lent any more: the render pump widens the keep range again.
    void setRoomReturned(std::function<void()> function) { roomReturned = std::move(function); }

    // Packs every bitmap that nobody else holds and that is not wanted, for a window at rest.
    void PackUnheld();
    // Before a render: when the image pool has no memory to draw on, packs the least recently used of
    // those bitmaps, so that the render need not take fresh memory.
    void MakeRoomForRender();

    // Memory for page bitmaps, shared with the renders: packed bitmaps give theirs back to it.
    const std::shared_ptr<PageImagePool>& imagePool() const { return pool; }

    int64_t budgetBytes() const { return budget; }
    int64_t lentBytes() const { return lent; }
    // What the budget leaves for the cache's own bitmaps.
    int64_t roomBytes() const { return std::max<int64_t>(budget - lent, 0); }
    int64_t usedBytes() const { return used; }
    size_t count() const { return entries.size(); }
    // Whether a key is stored, without making it recently used.
    bool contains(const BitmapCacheKey& key) const { return entries.count(key) != 0; }

private:
    struct BitmapCacheEntry {
        DisplayBitmap bitmap; // null while packed
        int64_t bytes = 0;
        std::list<BitmapCacheKey>::iterator lruPosition;
        std::optional<PackedBitmap> packed; // while the bitmap is packed
        bool packRefused = false;           // the bitmap does not pack: not tried again
    };

    enum class Protection { Evictable, Wanted, Outside };
    Protection Classify(const BitmapCacheKey& key) const;
    // Packs up to `most` of the bitmaps PackUnheld names, least recently used first.
    void PackLeastRecentlyUsed(size_t most);

    const int64_t budget = kDefaultBudgetBytes;
    std::shared_ptr<PageImagePool> pool;
    std::vector<uint32_t> packScratch; // PackedBitmap::Pack's buffer, kept for the next page
    int64_t used = 0;
    int64_t lent = 0;
    std::function<void()> roomWanted;
    std::function<void()> roomReturned;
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
