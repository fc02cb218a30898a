// MuPDF's memory budget: the allocator counts what MuPDF holds and refuses what would pass the cap,
// and a file that asks for memory without bound gives a failed page in bounded memory.
#include "Corpus.h"
#include "MemoryLimitedChild.h"
#include "render/MuPdfBaseContext.h"
#include "render/MuPdfMemoryBudget.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

using namespace Lirvo;

namespace {

constexpr size_t MiB = size_t(1) << 20;

} // namespace

TEST(MuPdfMemoryBudget, CountsBlocksAndRefusesWhatWouldPassTheCap)
{
    MuPdfMemoryBudget budget(1000);
    const fz_alloc_context alloc = budget.allocator();
    void* a = alloc.malloc(alloc.user, 600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(budget.outstanding(), 600u);
    EXPECT_EQ(alloc.malloc(alloc.user, 401), nullptr); // 1001 > 1000
    EXPECT_EQ(budget.outstanding(), 600u);             // a refusal leaves nothing counted
    EXPECT_EQ(alloc.malloc(alloc.user, SIZE_MAX), nullptr);
    EXPECT_EQ(alloc.malloc(alloc.user, SIZE_MAX - 8), nullptr); // no wrap with the header
    void* b = alloc.malloc(alloc.user, 400);                    // exactly the cap
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(budget.outstanding(), 1000u);
    EXPECT_EQ(alloc.malloc(alloc.user, 1), nullptr);
    alloc.free(alloc.user, a);
    EXPECT_EQ(budget.outstanding(), 400u);
    void* c = alloc.malloc(alloc.user, 0); // a zero-byte block is a real block, freed like any other
    ASSERT_NE(c, nullptr);
    alloc.free(alloc.user, c);
    alloc.free(alloc.user, b);
    alloc.free(alloc.user, nullptr);
    EXPECT_EQ(budget.outstanding(), 0u);
}

TEST(MuPdfMemoryBudget, ReallocGrowsWithinTheCapAndKeepsTheBlockWhenRefused)
{
    MuPdfMemoryBudget budget(1000);
    const fz_alloc_context alloc = budget.allocator();
    auto* block = static_cast<unsigned char*>(alloc.realloc(alloc.user, nullptr, 100)); // null: allocates
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(budget.outstanding(), 100u);
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);

    block = static_cast<unsigned char*>(alloc.realloc(alloc.user, block, 700));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(budget.outstanding(), 700u);
    block[699] = 0xab;

    // Growing across the cap is refused; the old block stays valid, with its contents and its count.
    EXPECT_EQ(alloc.realloc(alloc.user, block, 1001), nullptr);
    EXPECT_EQ(budget.outstanding(), 700u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], i);
    EXPECT_EQ(block[699], 0xab);

    block = static_cast<unsigned char*>(alloc.realloc(alloc.user, block, 50)); // shrinking gives back
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(budget.outstanding(), 50u);
    EXPECT_EQ(block[49], 49);
    void* other = alloc.malloc(alloc.user, 950); // the given-back bytes can be used again
    ASSERT_NE(other, nullptr);

    EXPECT_EQ(alloc.realloc(alloc.user, block, 0), nullptr); // size 0 frees
    EXPECT_EQ(budget.outstanding(), 950u);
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
    // Each round eight threads each hold 4 x 64 KiB at once, 2 MiB against a 1 MiB cap: exactly half
    // the blocks fit, the total seen never passes the cap, and everything is given back.
    constexpr size_t Cap = MiB, Block = 64 * 1024;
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
    EXPECT_EQ(granted, size_t(Rounds) * (Cap / Block));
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

TEST(MuPdfMemoryBudget, Type3CycleBombGivesAFailedPageInBoundedMemory)
{
#if defined(LIRVO_ASAN_BUILD)
    GTEST_SKIP() << "a memory limit cannot be set under AddressSanitizer";
#else
    // `mutool draw` takes tens of GB on this page. On our render path MuPDF gives up on the nested
    // Type3 fonts at once; the address-space limit guards the machine should that change, and the
    // peak resident size must stay within what the budget lets MuPDF hold.
    constexpr uint64_t AddressLimit = uint64_t(4) << 30;
    LIRVO_SKIP_WITHOUT_CORPUS();
    const std::string bomb = LirvoTest::CorpusFile("bombs/pdfjs__ContentStreamCycleType3insideType3.pdf");
    const LirvoTest::LimitedChildResult child = LirvoTest::RunUnderMemoryLimit(AddressLimit, 300, [&] {
        MuPdfBaseContext mu;
        if (!mu)
            return 10;
        PdfTabInfo tab(mu.context(), bomb);
        const auto bounds = LoadPageBounds(mu.context(), tab.document, 1);
        if (!bounds)
            return 11;
        const ScaleLevel level = FindFittingScaleLevel(bounds->front(), 0, 1.0);
        const QImage image =
            RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, bounds->front(), level, 0);
        return image.isNull() ? 0 : 12;
    });
    std::cout << "bomb child: " << child.seconds << " s, peak RSS " << child.peakRssKiB / 1024 << " MiB\n";
    RecordProperty("bomb_seconds", std::to_string(child.seconds));
    RecordProperty("bomb_peak_rss_mib", std::to_string(child.peakRssKiB / 1024));
    ASSERT_TRUE(child.exited) << "child ended by signal " << child.signal;
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_LT(uint64_t(child.peakRssKiB) * 1024, MuPdfMemoryBudget::DefaultCap + (uint64_t(512) << 20));
#endif
}
