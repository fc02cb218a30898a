#pragma once

#include <mupdf/fitz.h>

#include <atomic>
#include <cstddef>

namespace Lirvo {

// MuPDF's allocator for one base context and all its clones: it counts the bytes MuPDF holds and
// refuses (returns null) an allocation that would take that total above a cap. A refused allocation
// makes MuPDF empty its store and retry, then raise an error, so a file that asks for memory without
// bound gives a failed page instead of exhausting the machine.
//
// Any thread: clones on workers allocate through the same budget at the same time.
// Lifetime: must outlive the context it is given to and every clone of it (they keep `this`).
class MuPdfMemoryBudget {
public:
    // The store holds at most 256 MiB, the page bitmap is Qt's memory (at most 64 MiB), and the
    // viewer renders one page at a time, so MuPDF's own working memory for a sound page (fonts,
    // decoded images, a few page-sized group buffers) stays well below this. 2 GiB leaves large
    // ordinary files room while bounding a bad one far inside a desktop's memory.
    static constexpr size_t DefaultCap = size_t(2) << 30;

    explicit MuPdfMemoryBudget(size_t cap = DefaultCap);

    MuPdfMemoryBudget(const MuPdfMemoryBudget&) = delete;
    MuPdfMemoryBudget& operator=(const MuPdfMemoryBudget&) = delete;

    // The callbacks for fz_new_context; its user pointer is this budget.
    fz_alloc_context allocator() { return {this, Allocate, Reallocate, Free}; }

    size_t cap() const { return byteCap; }
    // Bytes MuPDF asked for and has not freed yet (block headers not included).
    size_t outstanding() const { return outstandingBytes.load(std::memory_order_relaxed); }

    // fz_alloc_context's callbacks, `user` being a MuPdfMemoryBudget. Realloc follows C's realloc:
    // a null block allocates, size 0 frees; a refused realloc returns null and keeps the old block.
    static void* Allocate(void* user, size_t size);
    static void* Reallocate(void* user, void* block, size_t size);
    static void Free(void* user, void* block);

private:
    bool reserve(size_t bytes);
    void release(size_t bytes);

    const size_t byteCap;
    std::atomic<size_t> outstandingBytes{0};
};

} // namespace Lirvo
