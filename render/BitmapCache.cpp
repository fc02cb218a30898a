/*
 * Keeps the bitmaps in a hash map keyed by BitmapCacheKey, beside a list that holds the same keys
 * in recency order. Each entry stores an iterator into that list, so Lookup and Erase reach its
 * node without searching. Put, Lend and SetProtection lead to Trim, which sorts keys by the
 * current protection and evicts until used fits roomBytes. Packing swaps an entry's bitmap for its
 * PackedBitmap form and returns the memory to the shared pool, and Lookup swaps it back; the
 * charge in used stays the same in either form.
 */
#include "render/BitmapCache.h"

#include "render/PageImagePool.h"

#include <utility>

namespace Lirvo {

BitmapCache::BitmapCache() : pool(PageImagePool::Create()) {}

void BitmapCache::Put(const BitmapCacheKey& key, DisplayBitmap bitmap)
{
    if (!bitmap)
        return;
    // Widening before multiplying keeps the product from overflowing int: a 1000 x 1400 page is
    // charged 5600000 bytes.
    const int64_t bytes = int64_t(bitmap->width()) * int64_t(bitmap->height()) * 4;
    if (uint64_t(bytes) > uint64_t(budget))
        return;
    // Erasing an equal key first releases its charge and its list node, so used and lru keep one
    // record per key.
    Erase(key);
    pool->Keep(*bitmap); // drawn over the pool's memory, it is counted here from now on
    lru.push_front(key);
    entries.emplace(key, BitmapCacheEntry{std::move(bitmap), bytes, lru.begin(), std::nullopt, false});
    used += bytes;
    // Trim can evict the entry just stored when it is the only evictable one, since the scan stops
    // at the first evictable key it finds from the back.
    Trim();
}

DisplayBitmap BitmapCache::Lookup(const BitmapCacheKey& key)
{
    const auto found = entries.find(key);
    if (found == entries.end())
        return nullptr;
    BitmapCacheEntry& entry = found->second;
    if (!entry.bitmap) {
        // Unpacks into memory taken from the pool, which the renders draw from as well.
        QImage image = entry.packed->Unpack(*pool);
        if (image.isNull())
            return nullptr; // no memory to unpack into: as good as not cached
        pool->Keep(image);
        entry.bitmap = std::make_shared<const QImage>(std::move(image));
        entry.packed.reset(); // one form at a time keeps the cache within its budget
    }
    // splice moves the node without invalidating it, so the entry's lruPosition stays valid.
    lru.splice(lru.begin(), lru, entry.lruPosition);
    return entry.bitmap;
}

void BitmapCache::Erase(const BitmapCacheKey& key)
{
    const auto found = entries.find(key);
    if (found == entries.end())
        return;
    // A packed entry keeps its full charge, so erasing it gives back the same bytes that Put
    // counted.
    used -= found->second.bytes;
    lru.erase(found->second.lruPosition);
    entries.erase(found);
}

void BitmapCache::EraseDocument(uint64_t documentId)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->first.documentId == documentId) {
            used -= it->second.bytes;
            lru.erase(it->second.lruPosition);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

void BitmapCache::Clear()
{
    entries.clear();
    lru.clear();
    used = 0;
}

void BitmapCache::SetProtection(uint64_t documentId, int32_t first, int32_t last, int32_t rotation,
                                std::vector<int32_t> levels)
{
    protectedDocumentId = documentId;
    protectedFirst = first;
    protectedLast = last;
    protectedRotation = rotation;
    wantedLevels = std::move(levels);
    protectionActive = true;
}

BitmapCache::Protection BitmapCache::Classify(const BitmapCacheKey& key) const
{
    if (!protectionActive || key.documentId != protectedDocumentId || key.rotation != protectedRotation)
        return Protection::Evictable;
    if (key.pageIndex < protectedFirst || key.pageIndex > protectedLast)
        return Protection::Outside;
    // The offset indexes the wanted levels. For example, with first 10 and five levels, page 12 is
    // checked against wantedLevels[2]. Pages past the end of a shorter levels vector count as
    // stale.
    const int64_t offset = int64_t(key.pageIndex) - protectedFirst;
    if (offset >= int64_t(wantedLevels.size()) || key.scaleLevel != wantedLevels[size_t(offset)])
        return Protection::Evictable; // stale in range
    return Protection::Wanted;
}

void BitmapCache::Trim()
{
    while (used > roomBytes() && !lru.empty()) {
        const BitmapCacheKey* victim = nullptr;
        int64_t farthest = -1;
        // Scans from the least recently used key. The first evictable key ends the scan. Among
        // keys outside the range the farthest wins: with a range of 10..20, page 4 (distance 6)
        // goes before page 25 (distance 5).
        for (auto it = lru.rbegin(); it != lru.rend(); ++it) {
            const Protection protection = Classify(*it);
            if (protection == Protection::Evictable) {
                victim = &*it;
                farthest = -1;
                break;
            }
            if (protection == Protection::Outside) {
                const int64_t distance = it->pageIndex < protectedFirst
                    ? int64_t(protectedFirst) - it->pageIndex
                    : int64_t(it->pageIndex) - protectedLast;
                // Strictly greater: at equal distance the least recently used one stays chosen.
                if (distance > farthest) {
                    farthest = distance;
                    victim = &*it;
                }
            }
        }
        if (!victim)
            return; // only wanted bitmaps are left
        // Copies the key because victim points into the list node that Erase frees.
        const BitmapCacheKey key = *victim;
        Erase(key);
    }
}

void BitmapCache::Lend(int64_t bytes)
{
    lent += bytes;
    Trim();
    // Used can still exceed the room here only when Trim stopped with wanted bitmaps alone left.
    if (used > roomBytes() && roomWanted)
        roomWanted();
}

void BitmapCache::Repay(int64_t bytes)
{
    lent -= bytes;
}

void BitmapCache::EndLoan(int64_t bytes)
{
    Repay(bytes);
    // With loans that overlap, only the one that brings lent back to zero reports that the room
    // has returned.
    if (lent == 0 && roomReturned)
        roomReturned();
}

void BitmapCache::PackUnheld()
{
    // The entry count is an upper bound, so every eligible bitmap gets a try.
    PackLeastRecentlyUsed(entries.size());
}

void BitmapCache::MakeRoomForRender()
{
    // Packs at most one bitmap, and only when the pool has nothing idle to draw on.
    if (pool->idleBytes() == 0)
        PackLeastRecentlyUsed(1);
}

void BitmapCache::PackLeastRecentlyUsed(size_t most)
{
    for (auto key = lru.rbegin(); key != lru.rend() && most > 0; ++key) {
        // The lookup cannot miss, because lru and entries always hold the same keys.
        BitmapCacheEntry& entry = entries.find(*key)->second;
        // A count of one is the cache's own reference: no page shows the bitmap and no render holds it.
        if (!entry.bitmap || entry.bitmap.use_count() != 1 || entry.packRefused
            || Classify(*key) == Protection::Wanted)
            continue;
        entry.packed = PackedBitmap::Pack(*entry.bitmap, packScratch);
        // A failed pack is remembered so that later passes skip this bitmap, and only successful
        // packs count toward most.
        entry.packRefused = !entry.packed;
        if (entry.packed) {
            entry.bitmap.reset();
            --most;
        }
    }
}

} // namespace Lirvo
