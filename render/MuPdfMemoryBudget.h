#pragma once

#include <mupdf/fitz.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Lirvo {

// MuPDF's allocator for one base context and all its clones: it counts the memory MuPDF's blocks
// take from malloc and refuses (returns null) an allocation that would take that total above a cap.
// A refused allocation makes MuPDF empty its store and retry, then raise an error, so a file that
// asks for memory without bound gives a failed page instead of exhausting the machine.
//
// Renders on several workers share the cap, so one render's memory can make another's page fail.
// Each render therefore draws in a Turn: shared turns run side by side; a render refused memory while
// another render held a turn did not fail on its own, and draws once more in an alone turn, which
// waits until every other turn has ended and keeps new ones waiting until it ends. Only a page that
// fails alone has failed, and it is drawn at most twice.
//
// Any thread: clones on workers allocate through the same budget at the same time.
// Lifetime: must outlive the context it is given to and every clone of it (they keep `this`).
class MuPdfMemoryBudget {
public:
    enum class TurnKind { Shared, Alone };

    // One render's turn on a budget, held on one thread while that thread loads and draws a page.
    // The constructor waits until the turn is free (see above). A null budget gives a turn that
    // waits for nothing and sees no refusal beside others. Turns are not nested on one thread.
    // Deadlock freedom: a thread waits for a turn holding nothing that a turn's holder may wait
    // for (the document it draws is its own, locked by the caller).
    class Turn {
    public:
        Turn(MuPdfMemoryBudget* budget, TurnKind kind);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        // Whether a request of this thread stayed refused, since the turn began, while another render
        // held a turn of the same budget.
        bool refusedBesideOthers() const;

    private:
        MuPdfMemoryBudget* const budget;
        const TurnKind kind;
        const uint64_t refusedBesideOthersBefore;
    };

    // The viewer's memory bound is a sum of rooms (viewer/MemoryBound.h), this cap one of them: MuPDF
    // empties its store to make room for a page's working memory, so one cap covers both. MuPDF's
    // large blocks are given back as they are freed (see above), so the cap bounds what it holds.
    // The heaviest ordinary pages at the largest bitmap need under 200 MiB (nested transparency
    // groups hold page-sized buffers); a page that needs more than the cap fails.
    static constexpr size_t DefaultCap = size_t(224) << 20;
    // The size from which a block is mapped apart.
    static constexpr size_t LargeBlockBytes = size_t(1) << 20;

    explicit MuPdfMemoryBudget(size_t cap = DefaultCap);

    MuPdfMemoryBudget(const MuPdfMemoryBudget&) = delete;
    MuPdfMemoryBudget& operator=(const MuPdfMemoryBudget&) = delete;

    // The callbacks for fz_new_context; its user pointer is this budget.
    fz_alloc_context allocator() { return {this, Allocate, Reallocate, Free}; }

    size_t cap() const { return byteCap; }
    // What the blocks MuPDF holds take from the system (see Footprint).
    size_t outstanding() const { return outstandingBytes.load(std::memory_order_relaxed); }

    // What the system gives for a block of `size` bytes given to MuPDF: from malloc, the block, this
    // budget's header, malloc's own size word, and its rounding to 16 bytes with a 32-byte least chunk;
    // for a large block, the whole pages of its mapping.
    // Counting the requested bytes alone would let a file of millions of tiny objects (a few bytes each,
    // 48 or more taken) use several times the cap.
    static size_t Footprint(size_t size);

    // The requests on the calling thread that stayed refused so far. MuPDF retries a refused request
    // with the same size after emptying its store; a refusal counts here once a request of another
    // size follows it or this is read. MuPDF sometimes swallows the error it then raises (drawing a
    // Type3 glyph, for one) and draws the page without what failed, so a render compares this before
    // and after to know that the page is incomplete.
    static uint64_t RefusedRequestsOnThisThread();

    // The budget `context` allocates through: a context made with allocator() and its clones. Null for
    // a context with another allocator.
    static MuPdfMemoryBudget* Of(fz_context* context);

    // fz_alloc_context's callbacks, `user` being a MuPdfMemoryBudget. Realloc follows C's realloc:
    // a null block allocates, size 0 frees; a refused realloc returns null and keeps the old block.
    static void* Allocate(void* user, size_t size);
    static void* Reallocate(void* user, void* block, size_t size);
    static void Free(void* user, void* block);

private:
    bool reserve(size_t bytes);
    void release(size_t bytes);
    void* allocateSmall(size_t size);
    void* allocateLarge(size_t size);
    void* remapLarge(void* block, size_t mappedLength, size_t size);

    const size_t byteCap;
    std::atomic<size_t> outstandingBytes{0};

    std::mutex turnMutex;
    std::condition_variable turnEnded;
    int sharedTurns = 0;     // guarded by turnMutex, as the two below
    bool aloneTurn = false;
    int aloneTurnsWaiting = 0;
    // The turns held now, read by the allocator without turnMutex.
    std::atomic<int> turnsHeld{0};
};

} // namespace Lirvo
