// MuPDF's memory budget: the allocator counts what MuPDF holds and refuses what would pass the cap,
// and a file that asks for memory without bound gives a failed page in bounded memory; large blocks
// go back to the system when freed.
#include "ChildPageRender.h"
#include "Corpus.h"
#include "HostilePdfs.h"
#include "MappedRange.h"
#include "MemoryLimitedChild.h"
#include "PdfFixtures.h"
#include "ViewerMemoryBound.h"
#include "render/MuPdfBaseContext.h"
#include "render/MuPdfMemoryBudget.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

using namespace Lirvo;

namespace {

constexpr size_t MiB = size_t(1) << 20;

} // namespace

TEST(MuPdfMemoryBudget, CountsBlocksAndRefusesWhatWouldPassTheCap)
{
    using Budget = MuPdfMemoryBudget;
    MuPdfMemoryBudget budget(Budget::Footprint(600) + Budget::Footprint(400));
    const fz_alloc_context alloc = budget.allocator();
    void* a = alloc.malloc(alloc.user, 600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(budget.outstanding(), Budget::Footprint(600));
    EXPECT_EQ(alloc.malloc(alloc.user, 400 + 16), nullptr); // one malloc step more than is left
    EXPECT_EQ(budget.outstanding(), Budget::Footprint(600)); // a refusal leaves nothing counted
    EXPECT_EQ(alloc.malloc(alloc.user, SIZE_MAX), nullptr);
    EXPECT_EQ(alloc.malloc(alloc.user, SIZE_MAX - 8), nullptr); // no wrap with the header
    void* b = alloc.malloc(alloc.user, 400);                    // exactly the cap
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(budget.outstanding(), budget.cap());
    EXPECT_EQ(alloc.malloc(alloc.user, 1), nullptr);
    alloc.free(alloc.user, a);
    EXPECT_EQ(budget.outstanding(), Budget::Footprint(400));
    void* c = alloc.malloc(alloc.user, 0); // a zero-byte block is a real block, freed like any other
    ASSERT_NE(c, nullptr);
    alloc.free(alloc.user, c);
    alloc.free(alloc.user, b);
    alloc.free(alloc.user, nullptr);
    EXPECT_EQ(budget.outstanding(), 0u);
}

TEST(MuPdfMemoryBudget, CountsAtLeastWhatMallocTakesForEachBlock)
{
    // A block costs malloc its usable size and one size word; tiny blocks cost far more than they
    // hold, so counting only the bytes asked for would let millions of them pass the cap unseen.
    using Budget = MuPdfMemoryBudget;
    EXPECT_GE(Budget::Footprint(1), 32u);
    EXPECT_GE(Budget::Footprint(0), 32u);
    for (size_t size = 0; size <= 4096; size += (size < 128 ? 1 : 37)) {
        SCOPED_TRACE(size);
        void* raw = std::malloc(size + alignof(std::max_align_t)); // what the budget asks malloc for
        ASSERT_NE(raw, nullptr);
        EXPECT_GE(Budget::Footprint(size), malloc_usable_size(raw) + sizeof(size_t));
        EXPECT_LE(Budget::Footprint(size), size + 64) << "not a coarse guess";
        std::free(raw);
        EXPECT_LE(Budget::Footprint(size), Budget::Footprint(size + 1));
    }
    EXPECT_EQ(Budget::Footprint(SIZE_MAX), SIZE_MAX);

    MuPdfMemoryBudget budget(size_t(1) << 20);
    const fz_alloc_context alloc = budget.allocator();
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(alloc.malloc(alloc.user, 8));
    EXPECT_EQ(budget.outstanding(), 1000 * Budget::Footprint(8));
    for (void* block : blocks)
        alloc.free(alloc.user, block);
    EXPECT_EQ(budget.outstanding(), 0u);
}

TEST(MuPdfMemoryBudget, CountsOnlyRefusalsThatAreNotRetriedWithSuccess)
{
    // MuPDF answers a refusal by emptying its store and asking again for the same size; only a
    // request it gives up (the next request is another) or that is still refused when read counts.
    using Budget = MuPdfMemoryBudget;
    MuPdfMemoryBudget budget(Budget::Footprint(1000));
    const fz_alloc_context alloc = budget.allocator();
    const uint64_t start = Budget::RefusedRequestsOnThisThread();

    void* held = alloc.malloc(alloc.user, 600);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(alloc.malloc(alloc.user, 700), nullptr);
    EXPECT_EQ(alloc.malloc(alloc.user, 700), nullptr); // retried, still refused
    alloc.free(alloc.user, held);                       // the store gives memory back
    void* retried = alloc.malloc(alloc.user, 700);      // and the same request now fits
    ASSERT_NE(retried, nullptr);
    EXPECT_EQ(Budget::RefusedRequestsOnThisThread(), start);

    EXPECT_EQ(alloc.malloc(alloc.user, 900), nullptr); // given up: another request follows
    void* other = alloc.malloc(alloc.user, 10);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Budget::RefusedRequestsOnThisThread(), start + 1);

    EXPECT_EQ(alloc.realloc(alloc.user, other, 900), nullptr); // still refused when read
    EXPECT_EQ(Budget::RefusedRequestsOnThisThread(), start + 2);
    EXPECT_EQ(Budget::RefusedRequestsOnThisThread(), start + 2); // read twice, counted once

    // Another thread's refusals are its own.
    std::thread([&] { EXPECT_EQ(alloc.malloc(alloc.user, 900), nullptr); }).join();
    EXPECT_EQ(Budget::RefusedRequestsOnThisThread(), start + 2);
    alloc.free(alloc.user, other);
    alloc.free(alloc.user, retried);
}

TEST(MuPdfMemoryBudget, ReallocGrowsWithinTheCapAndKeepsTheBlockWhenRefused)
{
    using Budget = MuPdfMemoryBudget;
    MuPdfMemoryBudget budget(Budget::Footprint(50) + Budget::Footprint(950));
    const fz_alloc_context alloc = budget.allocator();
    auto* block = static_cast<unsigned char*>(alloc.realloc(alloc.user, nullptr, 100)); // null: allocates
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(budget.outstanding(), Budget::Footprint(100));
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);

    block = static_cast<unsigned char*>(alloc.realloc(alloc.user, block, 700));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(budget.outstanding(), Budget::Footprint(700));
    block[699] = 0xab;

    // Growing across the cap is refused; the old block stays valid, with its contents and its count.
    EXPECT_EQ(alloc.realloc(alloc.user, block, budget.cap()), nullptr);
    EXPECT_EQ(budget.outstanding(), Budget::Footprint(700));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], i);
    EXPECT_EQ(block[699], 0xab);

    block = static_cast<unsigned char*>(alloc.realloc(alloc.user, block, 50)); // shrinking gives back
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(budget.outstanding(), Budget::Footprint(50));
    EXPECT_EQ(block[49], 49);
    void* other = alloc.malloc(alloc.user, 950); // the given-back bytes can be used again
    ASSERT_NE(other, nullptr);

    EXPECT_EQ(alloc.realloc(alloc.user, block, 0), nullptr); // size 0 frees
    EXPECT_EQ(budget.outstanding(), Budget::Footprint(950));
    alloc.free(alloc.user, other);
    EXPECT_EQ(budget.outstanding(), 0u);
}

TEST(MuPdfMemoryBudget, BlocksKeepMallocAlignment)
{
    MuPdfMemoryBudget budget;
    const fz_alloc_context alloc = budget.allocator();
    for (size_t size : {size_t(1), size_t(7), size_t(16), size_t(33), size_t(4096), size_t(1000003)}) {
        SCOPED_TRACE(size);
        void* block = alloc.malloc(alloc.user, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        std::memset(block, 0x5a, size); // the whole payload is usable (ASan checks the bounds)
        block = alloc.realloc(alloc.user, block, size * 3);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(static_cast<unsigned char*>(block)[size - 1], 0x5a);
        alloc.free(alloc.user, block);
    }
    EXPECT_EQ(budget.outstanding(), 0u);
}

TEST(MuPdfMemoryBudget, ThreadsSharingTheBudgetNeverPassTheCapTogether)
{
    // Each round eight threads each hold 4 x 64 KiB at once, 32 blocks against a cap of 16: exactly
    // half the blocks fit, the total seen never passes the cap, and everything is given back.
    constexpr size_t Block = 64 * 1024;
    const size_t Cap = 16 * MuPdfMemoryBudget::Footprint(Block);
    constexpr int Threads = 8, Rounds = 200;
    MuPdfMemoryBudget budget(Cap);
    const fz_alloc_context alloc = budget.allocator();
    std::atomic<size_t> granted{0};
    std::atomic<bool> overCap{false};
    std::barrier sync(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < Rounds; ++round) {
                void* held[4] = {};
                for (void*& block : held) {
                    block = alloc.malloc(alloc.user, Block);
                    granted += block != nullptr;
                    if (budget.outstanding() > Cap)
                        overCap = true;
                }
                sync.arrive_and_wait(); // all hold their blocks together
                for (void* block : held)
                    alloc.free(alloc.user, block);
                sync.arrive_and_wait();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overCap);
    EXPECT_EQ(granted, size_t(Rounds) * 16);
    EXPECT_EQ(budget.outstanding(), 0u);
}

TEST(MuPdfMemoryBudget, BaseContextAndClonesAllocateThroughTheBudget)
{
    MuPdfBaseContext mu(64 * MiB);
    ASSERT_TRUE(mu);
    EXPECT_EQ(mu.memoryBudget().cap(), 64 * MiB);
    const size_t atStart = mu.memoryBudget().outstanding();
    EXPECT_GT(atStart, 0u); // the context itself was allocated through it

    MuPdfClone clone = CloneContext(mu.context());
    ASSERT_TRUE(clone);
    fz_context* context = clone.get();
    void* volatile block = nullptr;
    fz_try(context) {
        block = fz_malloc(context, 10 * MiB);
    }
    fz_catch(context) {
    }
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mu.memoryBudget().outstanding(), atStart + 10 * MiB); // the clone counts in the base's budget

    // Past the cap MuPDF's allocation fails and raises an error; the context stays usable.
    volatile bool refused = false;
    fz_try(context) {
        fz_free(context, fz_malloc(context, 60 * MiB));
    }
    fz_catch(context) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    fz_free(context, block);
    clone.reset();
    EXPECT_EQ(mu.memoryBudget().outstanding(), atStart);

    EXPECT_EQ(MuPdfBaseContext().memoryBudget().cap(), MuPdfMemoryBudget::DefaultCap);
}

namespace {

// Reports a child's peak and outcome (the numbers behind the viewer's memory bound) and checks both.
void ExpectWithinTheBound(const std::string& what, const LirvoTest::LimitedChildResult& child, int expected)
{
    const std::string outcome = child.exited ? LirvoTest::OutcomeName(child.exitCode) : "killed by a signal";
    std::cout << what << ": peak RSS " << child.peakRssKiB / 1024 << " MiB, " << outcome << ", " << child.seconds
              << " s\n";
    ASSERT_TRUE(child.exited) << "child ended by signal " << child.signal;
    EXPECT_EQ(child.exitCode, expected) << "page " << outcome << ", expected " << LirvoTest::OutcomeName(expected);
    // The child holds no page bitmaps, so the cache's share of the bound is not its to use.
    EXPECT_LT(child.peakRssKiB, LirvoTest::BoundWithoutBitmapCacheKiB);
}

} // namespace

TEST(MuPdfMemoryBudget, Type3CycleBombGivesAFailedPageInBoundedMemory)
{
#if defined(LIRVO_ASAN_BUILD)
    GTEST_SKIP() << "a memory limit cannot be set under AddressSanitizer";
#else
    // `mutool draw` takes tens of GB on this page. On our render path MuPDF gives up on the nested
    // Type3 fonts at once; the address-space limit guards the machine should that change, and the
    // peak resident size must stay within the viewer's bound.
    LIRVO_SKIP_WITHOUT_CORPUS();
    const std::string bomb = LirvoTest::CorpusFile("bombs/pdfjs__ContentStreamCycleType3insideType3.pdf");
    const LirvoTest::LimitedChildResult child = LirvoTest::RenderFirstPageInChild(bomb);
    RecordProperty("bomb_seconds", std::to_string(child.seconds));
    RecordProperty("bomb_peak_rss_mib", std::to_string(child.peakRssKiB / 1024));
    ExpectWithinTheBound("Type3 cycle bomb", child, LirvoTest::PageFailed);
#endif
}

TEST(MuPdfMemoryBudget, HostileFilesRenderOrFailWithinTheViewerBound)
{
#if defined(LIRVO_ASAN_BUILD)
    GTEST_SKIP() << "a memory limit cannot be set under AddressSanitizer";
#else
    // Each file is a few hundred KB at most and asks for gigabytes: the page either renders in
    // bounded memory or fails, never drawn without what it asked for.
    using LirvoTest::HugeImageKind;
    using LirvoTest::HugeImagePlacement;
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        int expected;
    } cases[] = {
        {"30000 px 1-bit grey image, subsampled while decoded",
         [] { return LirvoTest::HugeImagePdf(HugeImageKind::Gray1Bit, 30000, HugeImagePlacement::Page); },
         LirvoTest::PageRendered},
        {"30000 px 1-bit indexed image, 858 MiB of indices",
         [] { return LirvoTest::HugeImagePdf(HugeImageKind::Indexed1Bit, 30000, HugeImagePlacement::Page); },
         LirvoTest::PageFailed},
        {"20000 px 1-bit indexed image, 381 MiB of indices and 1.1 GiB of colour",
         [] { return LirvoTest::HugeImagePdf(HugeImageKind::Indexed1Bit, 20000, HugeImagePlacement::Page); },
         LirvoTest::PageFailed},
        {"the same image as a Type3 glyph",
         [] { return LirvoTest::HugeImagePdf(HugeImageKind::Indexed1Bit, 20000, HugeImagePlacement::Type3Glyph); },
         LirvoTest::PageFailed},
        {"progressive JPEG header claiming 30000 px",
         [] { return LirvoTest::HugeImagePdf(HugeImageKind::ProgressiveJpegHeader, 30000, HugeImagePlacement::Page); },
         LirvoTest::PageRendered}, // MuPDF draws what it could not decode as truncated data
        {"30 million numbers in one text array", [] { return LirvoTest::TinyObjectsPdf(30000000); },
         LirvoTest::PageFailed},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.filePath("hostile.pdf").toStdString();
        const std::string bytes = c.bytes();
        ASSERT_LT(bytes.size(), 400000u) << "small on disk";
        LirvoTest::WriteBytes(path, bytes);
        ExpectWithinTheBound(c.what, LirvoTest::RenderFirstPageInChild(path), c.expected);
    }
#endif
}

TEST(MuPdfMemoryBudget, LargeBlocksGoBackToTheSystemWhenFreedWhateverFreedBefore)
{
    using Budget = MuPdfMemoryBudget;
    MuPdfMemoryBudget budget;
    // A larger block freed first raises the size from which malloc maps blocks apart, by default; MuPDF's
    // blocks do not depend on it.
    void* (*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    void* larger = allocate(size_t(30) << 20);
    ASSERT_NE(larger, nullptr);
    std::memset(larger, 1, size_t(30) << 20);
    release(larger);

    for (const size_t size : {Budget::LargeBlockBytes, Budget::LargeBlockBytes + 12345, size_t(16) << 20}) {
        SCOPED_TRACE(size);
        void* block = nullptr;
        // Freed on another thread than the one that took it, as a decoded image the store lets go.
        std::thread([&] { block = Budget::Allocate(&budget, size); }).join();
        ASSERT_NE(block, nullptr);
        std::memset(block, 2, size);
        EXPECT_EQ(budget.outstanding(), Budget::Footprint(size));
        EXPECT_GE(Budget::Footprint(size), size + 16) << "the whole mapping is counted";
        Budget::Free(&budget, block);
        EXPECT_EQ(budget.outstanding(), 0u);
        EXPECT_FALSE(LirvoTest::AnyPageMapped(block, size)) << "given back when freed";
    }
}

TEST(MuPdfMemoryBudget, ReallocatingAcrossTheLargeSizeKeepsTheContents)
{
    using Budget = MuPdfMemoryBudget;
    MuPdfMemoryBudget budget;
    const size_t large = Budget::LargeBlockBytes;
    const struct Case {
        const char* name;
        size_t from;
        size_t to;
        bool mustStay; // the mapping already holds the new size
    } cases[] = {
        {"small to large", 1000, large + 100, false},
        {"large, grown within its pages", large + 100, large + 2000, true},
        {"large, grown past its pages", large + 100, 2 * large, false},
        {"large to small", 2 * large, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* block = static_cast<unsigned char*>(Budget::Allocate(&budget, c.from));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < c.from; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        auto* moved = static_cast<unsigned char*>(Budget::Reallocate(&budget, block, c.to));
        ASSERT_NE(moved, nullptr);
        if (c.mustStay) {
            EXPECT_EQ(moved, block);
        }
        size_t differing = 0;
        for (size_t i = 0; i < std::min(c.from, c.to); ++i)
            differing += moved[i] != static_cast<unsigned char>(i * 7);
        EXPECT_EQ(differing, 0u);
        std::memset(moved, 3, c.to); // all of the new size is writable
        EXPECT_EQ(budget.outstanding(), Budget::Footprint(c.to));
        Budget::Free(&budget, moved);
        EXPECT_EQ(budget.outstanding(), 0u);
    }
}

TEST(MuPdfMemoryBudget, ALargeBlockGrownOrShrunkCountsOnlyItsNewSize)
{
    using Budget = MuPdfMemoryBudget;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const struct Case {
        const char* name;
        size_t from;
        size_t to;
        bool blockAfter; // a mapping just after the block's, so that growing must move it
    } cases[] = {
        {"grown where it is", 6 * MiB, 9 * MiB, false},
        {"grown by moving", 6 * MiB, 9 * MiB, true},
        {"shrunk", 32 * MiB, 17 * MiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for the larger of the two alone: counting both while the contents move would not fit.
        Budget budget(Budget::Footprint(std::max(c.from, c.to)) + MiB);
        auto* block = static_cast<unsigned char*>(Budget::Allocate(&budget, c.from));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < c.from; i += page)
            block[i] = static_cast<unsigned char>(i / page);
        void* after = MAP_FAILED;
        if (c.blockAfter) {
            // The mapping starts one header before the block; taken already, the address serves as well.
            void* const end = block - 16 + Budget::Footprint(c.from);
            after = mmap(end, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        }
        auto* resized = static_cast<unsigned char*>(Budget::Reallocate(&budget, block, c.to));
        if (after != MAP_FAILED)
            munmap(after, page);
        ASSERT_NE(resized, nullptr);
        if (c.blockAfter) {
            EXPECT_NE(resized, block);
        }
        EXPECT_EQ(budget.outstanding(), Budget::Footprint(c.to));
        size_t differing = 0;
        for (size_t i = 0; i < std::min(c.from, c.to); i += page)
            differing += resized[i] != static_cast<unsigned char>(i / page);
        EXPECT_EQ(differing, 0u);
        std::memset(resized, 3, c.to);
        if (c.to < c.from) {
            const unsigned char* const tail = resized - 16 + Budget::Footprint(c.to);
            EXPECT_FALSE(LirvoTest::AnyPageMapped(tail, c.from - c.to - page)) << "the tail goes back to the system";
        }
        Budget::Free(&budget, resized);
        EXPECT_EQ(budget.outstanding(), 0u);
    }
}

TEST(MuPdfMemoryBudget, ALargeBlockMovedToGrowStaysOneMappingThatGrowsAgain)
{
    // MuPDF doubles a list again and again; a block that became two mappings when it first moved could
    // not be grown or moved whole again.
    using Budget = MuPdfMemoryBudget;
    Budget budget;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t size = Budget::LargeBlockBytes + 100;
    auto* block = static_cast<unsigned char*>(Budget::Allocate(&budget, size));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < size; i += page)
        block[i] = static_cast<unsigned char>(i / page);
    // Taken already, the address serves as well: either way the first growth must move the block.
    void* const end = block - 16 + Budget::Footprint(size);
    void* const after = mmap(end, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    for (const size_t to : {3 * MiB, 6 * MiB, 12 * MiB, 40 * MiB}) {
        SCOPED_TRACE(to);
        auto* grown = static_cast<unsigned char*>(Budget::Reallocate(&budget, block, to));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(LirvoTest::MappingsOver(grown - 16, Budget::Footprint(to)), 1);
        size_t differing = 0;
        for (size_t i = 0; i < Budget::LargeBlockBytes; i += page)
            differing += grown[i] != static_cast<unsigned char>(i / page);
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(budget.outstanding(), Budget::Footprint(to));
        block = grown;
        size = to;
    }
    if (after != MAP_FAILED)
        munmap(after, page);
    Budget::Free(&budget, block);
    EXPECT_EQ(budget.outstanding(), 0u);
}

TEST(MuPdfMemoryBudget, ASizeNoBlockCanHaveIsRefusedAndTheOldBlockKept)
{
    // MuPDF multiplies an array's count by its element size without a check, so a file can ask for any size.
    using Budget = MuPdfMemoryBudget;
    Budget budget;
    for (const size_t from : {size_t(1000), 2 * MiB}) {
        auto* block = static_cast<unsigned char*>(Budget::Allocate(&budget, from));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5a, from);
        for (const size_t size : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 16, SIZE_MAX - 4096, SIZE_MAX / 2}) {
            SCOPED_TRACE(testing::Message() << from << " bytes to " << size);
            EXPECT_EQ(Budget::Reallocate(&budget, block, size), nullptr);
            EXPECT_EQ(budget.outstanding(), Budget::Footprint(from));
        }
        EXPECT_EQ(std::count(block, block + from, 0x5a), std::ptrdiff_t(from));
        Budget::Free(&budget, block);
    }
    EXPECT_EQ(budget.outstanding(), 0u);
}

TEST(MuPdfMemoryBudget, APageOfOneLongPathDrawsWithinTheLimit)
{
    // A plot of millions of points on one line is an ordinary page; MuPDF's rasteriser keeps the line's
    // edges in a list it grows by doubling it, which must not count twice while it grows.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("plot.pdf").toStdString();
    LirvoTest::WriteBytes(path, LirvoTest::LongPathPdf(2500000));
#if defined(LIRVO_ASAN_BUILD)
    EXPECT_EQ(LirvoTest::RenderFirstPage(path), LirvoTest::PageRendered);
#else
    ExpectWithinTheBound("a path of 2,500,000 points", LirvoTest::RenderFirstPageInChild(path), LirvoTest::PageRendered);
#endif
}
