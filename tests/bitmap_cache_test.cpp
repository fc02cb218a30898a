#include "render/BitmapCache.h"
#include "render/BitmapCacheLoan.h"
#include "render/PageImagePool.h"

#include "support/QtTestApplication.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Lirvo;

namespace {

// The cache charges 4 bytes a pixel whatever the storage, so one-bit images stand in for large page
// bitmaps without allocating hundreds of megabytes.
DisplayBitmap Bitmap(int width, int height, QImage::Format format = QImage::Format_Mono)
{
    QImage image(width, height, format);
    EXPECT_FALSE(image.isNull());
    return std::make_shared<const QImage>(std::move(image));
}

// 1/4 and 1/8 of the 256 MiB budget.
DisplayBitmap Quarter() { return Bitmap(4096, 4096); }
DisplayBitmap Eighth() { return Bitmap(4096, 2048); }
constexpr int64_t kEighthBytes = 4096LL * 2048 * 4;

BitmapCacheKey Key(uint64_t doc, int32_t page, int32_t rotation = 0, int32_t level = 17185)
{
    return {doc, page, rotation, level};
}

// A page rendered as the pump renders it, over the memory of the cache's image pool: paper with a
// coloured block, or (noisy) a photograph's worth of distinct pixels, which does not pack.
constexpr int PageWidth = 200, PageHeight = 100;
DisplayBitmap PooledPage(BitmapCache& cache, QColor colour, bool noisy = false)
{
    QImage image = cache.imagePool()->Take(PageWidth, PageHeight);
    EXPECT_FALSE(image.isNull());
    image.fill(Qt::white);
    QPainter(&image).fillRect(10, 10, 50, 30, colour);
    QRandomGenerator random(7);
    for (int y = 0; noisy && y < PageHeight; ++y)
        for (int x = 0; x < PageWidth; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return std::make_shared<const QImage>(std::move(image));
}

// The pool's unit of memory for one page: its bytes rounded up to whole system pages.
size_t PageBlock()
{
    const size_t unit = size_t(sysconf(_SC_PAGESIZE));
    return (size_t(PageWidth) * PageHeight * 4 + unit - 1) / unit * unit;
}

} // namespace

TEST(BitmapCacheKey, HashIsTheFixedFnvCombination)
{
    EXPECT_EQ(BitmapCacheKeyHash{}(Key(1, 0, 0, 17185)), 0x33020a9ebfeb8929ull);
    // Every field takes part.
    const uint64_t base = BitmapCacheKeyHash{}(Key(1, 0, 0, 17185));
    EXPECT_NE(BitmapCacheKeyHash{}(Key(2, 0, 0, 17185)), base);
    EXPECT_NE(BitmapCacheKeyHash{}(Key(1, 1, 0, 17185)), base);
    EXPECT_NE(BitmapCacheKeyHash{}(Key(1, 0, 90, 17185)), base);
    EXPECT_NE(BitmapCacheKeyHash{}(Key(1, 0, 0, 17186)), base);
    EXPECT_EQ(Key(1, 2, 3, 4), Key(1, 2, 3, 4));
    EXPECT_NE(Key(1, 2, 3, 4), Key(1, 2, 3, 5));
}

TEST(BitmapCache, PutLookupAndReplace)
{
    BitmapCache cache;
    EXPECT_EQ(cache.budgetBytes(), 268435456);
    const DisplayBitmap first = Bitmap(100, 50, QImage::Format_ARGB32_Premultiplied);
    cache.Put(Key(1, 0), first);
    EXPECT_EQ(cache.usedBytes(), 100 * 50 * 4);
    EXPECT_EQ(cache.Lookup(Key(1, 0)), first);
    EXPECT_EQ(cache.Lookup(Key(1, 1)), nullptr);
    EXPECT_EQ(cache.Lookup(Key(1, 0, 90)), nullptr);
    EXPECT_EQ(cache.Lookup(Key(1, 0, 0, 17186)), nullptr);

    // An equal key replaces the bitmap and counts its bytes once; the old bitmap is let go.
    const DisplayBitmap second = Bitmap(20, 10, QImage::Format_ARGB32_Premultiplied);
    cache.Put(Key(1, 0), second);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.usedBytes(), 20 * 10 * 4);
    EXPECT_EQ(cache.Lookup(Key(1, 0)), second);
    EXPECT_EQ(first.use_count(), 1);

    cache.Put(Key(1, 5), nullptr);
    EXPECT_FALSE(cache.contains(Key(1, 5)));
    EXPECT_EQ(cache.count(), 1u);
}

TEST(BitmapCache, BitmapOverTheWholeBudgetIsNotStored)
{
    BitmapCache cache;
    cache.Put(Key(1, 0), Eighth());
    cache.Put(Key(1, 1), Bitmap(8193, 8192)); // one column over 268435456 bytes
    EXPECT_FALSE(cache.contains(Key(1, 1)));
    EXPECT_TRUE(cache.contains(Key(1, 0)));
    EXPECT_EQ(cache.usedBytes(), kEighthBytes);

    cache.Put(Key(1, 2), Bitmap(8192, 8192)); // exactly the budget: stored, the rest trimmed away
    EXPECT_TRUE(cache.contains(Key(1, 2)));
    EXPECT_FALSE(cache.contains(Key(1, 0)));
    EXPECT_EQ(cache.usedBytes(), 268435456);
}

TEST(BitmapCache, WithoutProtectionLeastRecentlyUsedGoesFirst)
{
    BitmapCache cache;
    for (int32_t page = 0; page < 4; ++page)
        cache.Put(Key(1, page), Quarter());
    EXPECT_EQ(cache.usedBytes(), cache.budgetBytes()); // exactly full: nothing evicted
    EXPECT_EQ(cache.count(), 4u);

    ASSERT_NE(cache.Lookup(Key(1, 0)), nullptr); // page 0 is now the most recently used
    cache.Put(Key(1, 4), Quarter());
    EXPECT_FALSE(cache.contains(Key(1, 1)));
    cache.Put(Key(1, 5), Quarter());
    EXPECT_FALSE(cache.contains(Key(1, 2)));
    cache.Put(Key(1, 6), Quarter());
    EXPECT_FALSE(cache.contains(Key(1, 3)));
    cache.Put(Key(1, 7), Quarter());
    EXPECT_FALSE(cache.contains(Key(1, 0)));
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_EQ(cache.usedBytes(), cache.budgetBytes());
}

TEST(BitmapCache, EvictionOrderUnderProtection)
{
    constexpr int32_t L = 17185;
    BitmapCache cache;
    // Keep range 10..20 of document 1 at rotation 0; page 20 has no wanted level.
    cache.SetProtection(1, 10, 20, 0, std::vector<int32_t>(10, L));

    // Eight candidates fill the budget exactly; listed from least to most recently used.
    struct Candidate {
        const char* what;
        BitmapCacheKey key;
    };
    const Candidate candidates[] = {
        {"outside, 6 before", Key(1, 4, 0, L)},
        {"outside, 5 after", Key(1, 25, 0, L)},
        {"wanted", Key(1, 10, 0, L)},
        {"outside, 4 before", Key(1, 6, 0, L)},
        {"in range without a wanted level", Key(1, 20, 0, L)},
        {"in range at another level", Key(1, 12, 0, L + 1)},
        {"other rotation", Key(1, 11, 90, L)},
        {"other document", Key(2, 11, 0, L)},
    };
    for (const Candidate& c : candidates)
        cache.Put(c.key, Eighth());
    ASSERT_EQ(cache.count(), 8u);
    ASSERT_NE(cache.Lookup(Key(2, 11, 0, L)), nullptr); // recent use does not protect another document

    // Each wanted filler pushes exactly one entry out; record which.
    std::vector<std::string> evicted;
    for (int32_t page = 11; page <= 18; ++page) {
        cache.Put(Key(1, page, 0, L), Eighth());
        for (const Candidate& c : candidates)
            if (!cache.contains(c.key) && std::find(evicted.begin(), evicted.end(), c.what) == evicted.end())
                evicted.push_back(c.what);
    }
    EXPECT_EQ(evicted, (std::vector<std::string>{
                           "in range without a wanted level", "in range at another level", "other rotation",
                           "other document", "outside, 6 before", "outside, 5 after", "outside, 4 before"}));

    // Only wanted bitmaps are left: the cache stays over budget rather than drop one.
    EXPECT_EQ(cache.count(), 9u);
    EXPECT_GT(cache.usedBytes(), cache.budgetBytes());
    cache.Trim();
    EXPECT_EQ(cache.count(), 9u);

    // Showing another document removes the protection: trimming goes back to plain recency.
    cache.SetProtection(2, 0, -1, 0, {});
    cache.Trim();
    EXPECT_EQ(cache.count(), 8u);
    EXPECT_FALSE(cache.contains(Key(1, 10, 0, L))); // the least recently used
    EXPECT_TRUE(cache.contains(Key(1, 11, 0, L)));
}

TEST(BitmapCache, OutsideEntriesAtEqualDistanceGoLeastRecentlyUsedFirst)
{
    constexpr int32_t L = 17185;
    for (bool touchOlder : {false, true}) {
        SCOPED_TRACE(touchOlder);
        BitmapCache cache;
        cache.SetProtection(1, 8, 12, 0, {L, L, L, L, L});
        cache.Put(Key(1, 15, 0, L), Quarter()); // 3 after the range
        cache.Put(Key(1, 5, 0, L), Quarter());  // 3 before the range
        if (touchOlder) {
            ASSERT_NE(cache.Lookup(Key(1, 15, 0, L)), nullptr);
        }
        cache.Put(Key(1, 8, 0, L), Quarter());
        cache.Put(Key(1, 9, 0, L), Quarter());
        cache.Put(Key(1, 10, 0, L), Quarter());
        EXPECT_EQ(cache.contains(Key(1, 15, 0, L)), touchOlder);
        EXPECT_EQ(cache.contains(Key(1, 5, 0, L)), !touchOlder);
        EXPECT_EQ(cache.count(), 4u);
    }
}

TEST(BitmapCache, EraseDocumentKeepsProtectionAndDoesNotTrim)
{
    constexpr int32_t L = 17185;
    BitmapCache cache;
    cache.SetProtection(1, 0, 4, 0, {L, L, L, L, L});
    for (int32_t page = 0; page < 5; ++page)
        cache.Put(Key(1, page, 0, L), Quarter()); // all wanted: 5 quarters, over budget
    cache.Put(Key(3, 0), Bitmap(10, 10, QImage::Format_ARGB32_Premultiplied));
    ASSERT_EQ(cache.count(), 5u); // the unprotected newcomer went at once
    cache.Put(Key(2, 7), nullptr);

    cache.EraseDocument(9); // no entries: nothing changes
    EXPECT_EQ(cache.count(), 5u);
    EXPECT_EQ(cache.usedBytes(), 5 * 4 * 4096LL * 4096);

    cache.EraseDocument(1);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.usedBytes(), 0);

    // The protection still holds for later entries of document 1.
    for (int32_t page = 0; page < 5; ++page)
        cache.Put(Key(1, page, 0, L), Quarter());
    EXPECT_EQ(cache.count(), 5u);
}

TEST(BitmapCache, ClearReleasesOnlyTheCachesReferences)
{
    BitmapCache cache;
    const DisplayBitmap shown = Bitmap(64, 64, QImage::Format_ARGB32_Premultiplied);
    cache.Put(Key(1, 0), shown);
    cache.Put(Key(2, 0), Eighth());
    EXPECT_EQ(shown.use_count(), 2);
    cache.Clear();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.usedBytes(), 0);
    EXPECT_EQ(shown.use_count(), 1);
    EXPECT_EQ(cache.Lookup(Key(1, 0)), nullptr);
    cache.Put(Key(1, 0), shown); // usable again
    EXPECT_EQ(cache.Lookup(Key(1, 0)), shown);
}

TEST(BitmapCache, EraseRemovesOneKey)
{
    BitmapCache cache;
    cache.Put(Key(1, 0), Eighth());
    cache.Put(Key(1, 1), Eighth());
    cache.Erase(Key(1, 0));
    cache.Erase(Key(1, 7)); // absent: nothing
    EXPECT_FALSE(cache.contains(Key(1, 0)));
    EXPECT_TRUE(cache.contains(Key(1, 1)));
    EXPECT_EQ(cache.usedBytes(), kEighthBytes);
}

TEST(BitmapCache, BitmapsNobodyHoldsOutsideTheWantedOnesArePackedAndComeBackExactly)
{
    LirvoTest::EnsureApplication();
    BitmapCache cache;
    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::black};
    std::vector<QImage> drawn;
    std::vector<const QImage*> stored;
    for (int32_t page = 0; page < 4; ++page) {
        const DisplayBitmap bitmap = PooledPage(cache, colours[size_t(page)]);
        drawn.push_back(bitmap->copy());
        stored.push_back(bitmap.get());
        cache.Put(Key(1, page), bitmap);
    }
    cache.Put(Key(2, 0), PooledPage(cache, Qt::yellow)); // another document's
    const DisplayBitmap shown = cache.Lookup(Key(1, 3)); // a page still shows page 3
    // Pages 0 and 1 are the keep range's, at their wanted level; page 2 is outside it.
    cache.SetProtection(1, 0, 1, 0, {17185, 17185});
    const int64_t charged = cache.usedBytes();

    cache.PackUnheld();
    EXPECT_EQ(cache.imagePool()->idleBytes(), 2 * PageBlock()) << "page 2 and the other document's page";
    EXPECT_EQ(cache.usedBytes(), charged) << "still charged in full";
    EXPECT_EQ(cache.count(), 5u);
    EXPECT_EQ(cache.Lookup(Key(1, 0)).get(), stored[0]) << "wanted: kept as it is";
    EXPECT_EQ(cache.Lookup(Key(1, 1)).get(), stored[1]);
    EXPECT_EQ(cache.Lookup(Key(1, 3)), shown) << "held elsewhere: kept as it is";

    DisplayBitmap back = cache.Lookup(Key(1, 2));
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == drawn[2]) << "unpacked with every pixel as it was";
    EXPECT_EQ(cache.imagePool()->idleBytes(), PageBlock()) << "unpacked over the pool's memory";
    EXPECT_EQ(cache.Lookup(Key(1, 2)), back) << "unpacked once, then shared";

    // Let go again, it is packed again.
    back.reset();
    cache.PackUnheld();
    EXPECT_EQ(cache.imagePool()->idleBytes(), 2 * PageBlock());
    EXPECT_TRUE(*cache.Lookup(Key(1, 2)) == drawn[2]);
}

TEST(BitmapCache, BeforeARenderOnePackablePageIsPackedWhenThePoolHasNoMemory)
{
    LirvoTest::EnsureApplication();
    BitmapCache cache;
    // Least recently used first: a photograph (which does not pack), then pages 1 and 2.
    cache.Put(Key(1, 0), PooledPage(cache, Qt::red, true));
    cache.Put(Key(1, 1), PooledPage(cache, Qt::green));
    cache.Put(Key(1, 2), PooledPage(cache, Qt::blue));
    const QImage* photo = cache.Lookup(Key(1, 0)).get();
    cache.Lookup(Key(1, 2));
    const QImage* page1 = cache.Lookup(Key(1, 1)).get(); // now page 2 is the least recently used that packs
    ASSERT_EQ(cache.imagePool()->idleBytes(), 0u);

    cache.MakeRoomForRender();
    EXPECT_EQ(cache.imagePool()->idleBytes(), PageBlock());
    cache.MakeRoomForRender(); // the pool has memory now: nothing more is packed
    EXPECT_EQ(cache.imagePool()->idleBytes(), PageBlock());
    EXPECT_EQ(cache.Lookup(Key(1, 0)).get(), photo);
    EXPECT_EQ(cache.Lookup(Key(1, 1)).get(), page1);
    EXPECT_EQ(cache.imagePool()->idleBytes(), PageBlock());
    EXPECT_TRUE(cache.Lookup(Key(1, 2)));
    EXPECT_EQ(cache.imagePool()->idleBytes(), 0u) << "page 2 was the one packed: unpacked over the pool's memory";
}

TEST(BitmapCache, ABitmapItKeepsNoLongerTakesTheImagePoolsRoomAsAPageBeingDrawn)
{
    // The pool counts an image it hands out as a page being drawn until its keeper takes it over; what it
    // counts so leaves that much less room to the memory of bitmaps let go.
    LirvoTest::EnsureApplication();
    BitmapCache cache;
    const std::shared_ptr<PageImagePool>& pool = cache.imagePool();
    DisplayBitmap page = PooledPage(cache, Qt::red);
    ASSERT_EQ(pool->drawingBytes(), PageBlock()) << "being drawn";
    cache.Put(Key(1, 0), page);
    EXPECT_EQ(pool->drawingBytes(), 0u) << "stored: the cache counts it";

    page.reset();
    cache.PackUnheld();
    ASSERT_EQ(pool->idleBytes(), PageBlock()) << "packed: its memory went back to the pool";
    ASSERT_TRUE(cache.Lookup(Key(1, 0)));
    ASSERT_EQ(pool->idleBytes(), 0u) << "unpacked over the pool's memory";
    EXPECT_EQ(pool->drawingBytes(), 0u) << "unpacked: the cache counts it";
}

TEST(BitmapCache, RoomLentToImagesOutsideIsTakenFromTheCachesOwnBitmaps)
{
    // The cache holds eight eighths of its budget: pages 0..7 of document 1, pages 2..5 wanted.
    struct Case {
        const char* name;
        int64_t lent;      // in eighths of the budget
        size_t countAfter; // bitmaps left
        bool roomWanted;   // the wanted bitmaps alone no longer fit
    } cases[] = {
        {"nothing lent", 0, 8, false},
        {"two eighths lent: the farthest pages outside the range go", 2, 6, false},
        {"four lent: only the wanted pages are left", 4, 4, false},
        {"six lent: the wanted pages ask for room", 6, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapCache cache;
        int roomWanted = 0, roomReturned = 0;
        cache.setRoomWanted([&] { ++roomWanted; });
        cache.setRoomReturned([&] { ++roomReturned; });
        for (int32_t page = 0; page < 8; ++page)
            cache.Put(Key(1, page), Eighth());
        cache.SetProtection(1, 2, 5, 0, {17185, 17185, 17185, 17185});
        cache.Trim();
        ASSERT_EQ(cache.count(), 8u);

        {
            BitmapCacheLoan loan(cache);
            loan.Hold(c.lent * kEighthBytes);
            EXPECT_EQ(cache.count(), c.countAfter);
            EXPECT_EQ(roomWanted, c.roomWanted ? 1 : 0);
            if (!c.roomWanted) {
                EXPECT_LE(cache.usedBytes() + cache.lentBytes(), cache.budgetBytes());
            }
            for (int32_t page = 2; page <= 5; ++page)
                EXPECT_TRUE(cache.contains(Key(1, page))) << "wanted page " << page;

            // Paid back, the keep range may widen again once the loan ends, not before: a loan that falls
            // to nothing between two pages of a job borrows again for the next.
            loan.Hold(c.lent * kEighthBytes / 2);
            loan.Hold(0);
            EXPECT_EQ(cache.lentBytes(), 0);
            EXPECT_EQ(roomReturned, 0);
        }
        EXPECT_EQ(roomReturned, c.lent > 0 ? 1 : 0);
        // The room is the cache's again: another page joins without pushing one out.
        cache.Put(Key(2, 0), Eighth());
        EXPECT_EQ(cache.count(), std::min<size_t>(c.countAfter + 1, 8));
    }
}
