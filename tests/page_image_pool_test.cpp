#include "render/PageImagePool.h"

#include <QImage>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using namespace Lirvo;

namespace {

// A 100 x 100 image takes 40,000 bytes, rounded up to whole system pages (ten of 4 KiB).
constexpr int Side = 100;
const size_t PageSize = size_t(sysconf(_SC_PAGESIZE));
const size_t Block = (Side * Side * 4 + PageSize - 1) / PageSize * PageSize;

// Whether any of [memory, memory + bytes) is still mapped into the process: mincore fails with
// ENOMEM on a range that is not.
bool Mapped(const void* memory, size_t bytes)
{
    std::vector<unsigned char> pages(bytes / PageSize + 1);
    return mincore(const_cast<void*>(memory), bytes, pages.data()) == 0;
}

} // namespace

TEST(PageImagePool, AGoneImageLendsItsMemoryToTheNextOfItsSizeOnly)
{
    const auto pool = PageImagePool::Create(4 * Block);
    QImage first = pool->Take(Side, Side);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(first.bytesPerLine(), Side * 4);
    const uchar* const memory = first.constBits();
    first.fill(Qt::red);
    EXPECT_EQ(pool->idleBytes(), 0u);

    first = QImage();
    EXPECT_EQ(pool->idleBytes(), Block);
    const QImage other = pool->Take(Side / 2, Side);
    EXPECT_NE(other.constBits(), memory) << "another size gets memory of its own";
    const QImage same = pool->Take(Side, Side);
    EXPECT_EQ(same.constBits(), memory);
    EXPECT_EQ(pool->idleBytes(), 0u);
    EXPECT_EQ(same.size(), QSize(Side, Side));
    EXPECT_TRUE(same.isDetached()) << "the renderer draws into it without a copy";
}

TEST(PageImagePool, MemoryStillShownIsNeverLentAgain)
{
    const auto pool = PageImagePool::Create(4 * Block);
    QImage taken = pool->Take(Side, Side);
    ASSERT_FALSE(taken.isNull());
    taken.fill(Qt::blue);
    const QImage shown = taken; // the cache's or a page's copy, sharing the pixels
    taken = QImage();
    EXPECT_EQ(pool->idleBytes(), 0u);
    QImage next = pool->Take(Side, Side);
    EXPECT_NE(next.constBits(), shown.constBits());
    next.fill(Qt::green);
    EXPECT_EQ(shown.pixel(Side - 1, Side - 1), QColor(Qt::blue).rgb());
}

TEST(PageImagePool, ThreadsTakingAndGivingBackNeverShareMemory)
{
    const auto pool = PageImagePool::Create(6 * Block);
    std::atomic<int> overwritten{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t round = 0; round < 300; ++round) {
                // Two sizes, so that blocks are both lent again and unmapped to make room.
                QImage image = pool->Take(Side, round % 3 ? Side : Side / 2);
                if (image.isNull()) {
                    ++overwritten;
                    return;
                }
                const uint32_t tag = (t << 16) | round;
                image.fill(tag);
                std::this_thread::yield();
                const auto* const words = reinterpret_cast<const uint32_t*>(image.constBits());
                for (qsizetype i = 0; i < image.sizeInBytes() / 4; i += 97)
                    if (words[i] != tag) {
                        ++overwritten;
                        break;
                    }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overwritten.load(), 0);
    EXPECT_LE(pool->idleBytes(), pool->capBytes());
}

TEST(PageImagePool, IdleMemoryBeyondTheCapGoesBackToTheSystemOldestFirst)
{
    const auto pool = PageImagePool::Create(3 * Block);
    std::vector<QImage> images;
    std::vector<const uchar*> memory;
    for (int i = 0; i < 5; ++i) {
        images.push_back(pool->Take(Side, Side));
        ASSERT_FALSE(images.back().isNull());
        memory.push_back(images.back().constBits());
    }
    images.clear(); // given back in the order taken
    EXPECT_EQ(pool->idleBytes(), 3 * Block);
    EXPECT_FALSE(Mapped(memory[0], Block));
    EXPECT_FALSE(Mapped(memory[1], Block));
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(Mapped(memory[size_t(i)], Block)) << i;

    // A new size takes the room of the oldest idle blocks, so idle and new memory stay within the cap.
    const QImage wide = pool->Take(2 * Side, Side);
    ASSERT_FALSE(wide.isNull());
    EXPECT_EQ(pool->idleBytes(), Block);
    const auto reusedByWide = [&](const uchar* block) {
        return block >= wide.constBits() && block < wide.constBits() + wide.sizeInBytes();
    };
    for (int i = 2; i < 4; ++i) // unmapped, unless the system placed the new mapping there
        EXPECT_TRUE(!Mapped(memory[size_t(i)], Block) || reusedByWide(memory[size_t(i)])) << i;
    EXPECT_TRUE(Mapped(memory[4], Block));
    EXPECT_FALSE(reusedByWide(memory[4]));
}

TEST(PageImagePool, RefusesWhatCannotBeAnImageOrExceedsTheCap)
{
    const auto pool = PageImagePool::Create(4 * Block);
    struct Case {
        int width, height;
    } cases[] = {{0, Side}, {Side, 0}, {-1, Side}, {Side, -5}, {Side * 5, Side}, {1 << 20, 1 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_TRUE(pool->Take(c.width, c.height).isNull());
    }
    EXPECT_EQ(pool->idleBytes(), 0u);
    EXPECT_TRUE(PageImagePool::Create(Side * Side * 4)->Take(Side, Side).isNull())
        << "its 40,000 bytes take whole system pages, more than a cap of 40,000";
}

TEST(PageImagePool, AnImageOutlivingThePoolsOwnerUnmapsItsMemoryWhenItGoes)
{
    auto pool = PageImagePool::Create(4 * Block);
    QImage kept = pool->Take(Side, Side);
    ASSERT_FALSE(kept.isNull());
    QImage other = pool->Take(Side, Side);
    const uchar* const keptMemory = kept.constBits();
    const uchar* const otherMemory = other.constBits();
    pool.reset();
    kept.fill(Qt::white); // the memory is still the image's
    EXPECT_EQ(kept.pixel(0, 0), QColor(Qt::white).rgb());
    kept = QImage();
    EXPECT_TRUE(Mapped(keptMemory, Block)) << "kept by the pool, which the other image keeps alive";
    other = QImage(); // the pool's last owner
    EXPECT_FALSE(Mapped(keptMemory, Block));
    EXPECT_FALSE(Mapped(otherMemory, Block));
}

TEST(PageImagePool, BitmapsLetGoWhileAPageIsDrawnFillOnlyTheRoomThePageLeaves)
{
    // Cap: four blocks. Each case takes the kept bitmaps, then the page being drawn (`drawn` blocks
    // wide), then lets the bitmaps go: idle memory and the page stay within the cap.
    struct Case {
        const char* name;
        int kept;          // bitmaps of one block each, let go during the draw
        int drawn;         // the page being drawn, in blocks
        bool keepDrawn;    // the drawn page is handed to its keeper (the cache) before they go
        size_t idleBlocks; // idle afterwards
    } cases[] = {
        {"a large page leaves one block's room", 3, 3, false, 1},
        {"a small page leaves three", 3, 1, false, 3},
        {"the page leaves no room", 2, 4, false, 0},
        {"a page the cache keeps leaves all the room", 3, 3, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pool = PageImagePool::Create(4 * Block);
        std::vector<QImage> kept;
        for (int i = 0; i < c.kept; ++i) {
            kept.push_back(pool->Take(Side, Side));
            ASSERT_FALSE(kept.back().isNull());
            pool->Keep(kept.back());
        }
        EXPECT_EQ(pool->drawingBytes(), 0u);
        const QImage page = pool->Take(Side * c.drawn, Side);
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(pool->drawingBytes(), size_t(c.drawn) * Block);
        if (c.keepDrawn)
            pool->Keep(page);
        kept.clear();
        EXPECT_EQ(pool->idleBytes(), c.idleBlocks * Block);
        EXPECT_LE(pool->idleBytes() + pool->drawingBytes(), pool->capBytes());
    }
}

TEST(PageImagePool, APageThatIsNotKeptGivesItsRoomBackWhenItGoes)
{
    const auto pool = PageImagePool::Create(4 * Block);
    QImage failed = pool->Take(Side * 2, Side); // a render that failed: nobody keeps its image
    ASSERT_FALSE(failed.isNull());
    failed = QImage();
    EXPECT_EQ(pool->drawingBytes(), 0u);
    EXPECT_EQ(pool->idleBytes(), 2 * Block);
    const QImage again = pool->Take(Side * 2, Side);
    EXPECT_EQ(pool->idleBytes(), 0u) << "drawn over the memory that came back";
    EXPECT_EQ(pool->drawingBytes(), 2 * Block);
}

TEST(PageImagePool, ReleasingIdleMemoryUnmapsItAndLeavesImagesShownAlone)
{
    const auto pool = PageImagePool::Create(4 * Block);
    QImage shown = pool->Take(Side, Side);
    ASSERT_FALSE(shown.isNull());
    std::vector<const uchar*> memory;
    {
        std::vector<QImage> gone;
        for (int i = 0; i < 2; ++i) {
            gone.push_back(pool->Take(Side, Side));
            ASSERT_FALSE(gone.back().isNull());
            memory.push_back(gone.back().constBits());
        }
    }
    ASSERT_EQ(pool->idleBytes(), 2 * Block);
    pool->ReleaseIdle();
    EXPECT_EQ(pool->idleBytes(), 0u);
    for (const uchar* block : memory)
        EXPECT_FALSE(Mapped(block, Block));
    EXPECT_EQ(pool->drawingBytes(), Block);
    shown.fill(Qt::red); // still its own memory
    EXPECT_EQ(shown.pixel(Side - 1, Side - 1), qRgb(255, 0, 0));
}
