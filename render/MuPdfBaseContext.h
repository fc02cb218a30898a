#pragma once

#include "render/MuPdfMemoryBudget.h"

#include <mupdf/fitz.h>

#include <array>
#include <memory>
#include <mutex>

namespace Lirvo {

// MuPDF's lock callbacks: `user` is the first of three consecutive std::mutex, `lock` 0..2.
// Called by MuPDF only, from any thread.
void MuPdfLock(void* user, int lock);
void MuPdfUnlock(void* user, int lock);

// Routes MuPDF's error and warning prints of one context to a callback that drops them: the
// program keeps no log. Any thread, for a context that thread owns.
void QuietMuPdfMessages(fz_context* context);

// The window's one base MuPDF context with its three locks. UI thread only: created, used to open
// and drop documents and to make clones, and destroyed there.
//
// Creation failure: `context()` is null (MuPDF returned no context or registering the document
// handlers failed); nothing else is left behind.
//
// Memory: MuPDF allocates through `memoryBudget` (see MuPdfMemoryBudget), which refuses what would
// take the context and its clones above `memoryCap` bytes; such a page fails like any broken page.
// The first base context also limits libjpeg's own buffers (LimitJpegDecoderMemory).
//
// Teardown contract: every document opened with this context, and every clone made of it, is
// dropped before this object is destroyed. The mutexes and the budget are members declared before
// the context, so they outlive it.
class MuPdfBaseContext {
public:
    // 256 MiB resource store, shared by every clone.
    static constexpr size_t StoreLimit = 268435456;

    explicit MuPdfBaseContext(size_t memoryCap = MuPdfMemoryBudget::DefaultCap);
    ~MuPdfBaseContext();

    MuPdfBaseContext(const MuPdfBaseContext&) = delete;
    MuPdfBaseContext& operator=(const MuPdfBaseContext&) = delete;

    fz_context* context() const { return muPdfContext; }
    const MuPdfMemoryBudget& memoryBudget() const { return muPdfMemoryBudget; }
    explicit operator bool() const { return muPdfContext != nullptr; }

private:
    std::array<std::mutex, FZ_LOCK_MAX> muPdfMutexes;
    fz_locks_context muPdfLockContext{};
    MuPdfMemoryBudget muPdfMemoryBudget;
    fz_alloc_context muPdfAllocContext{};
    fz_context* muPdfContext = nullptr;
};

struct MuPdfCloneDrop {
    void operator()(fz_context* clone) const { fz_drop_context(clone); }
};

// An owned clone of the base context, for one piece of work on one worker thread.
using MuPdfClone = std::unique_ptr<fz_context, MuPdfCloneDrop>;

// Makes a clone of `base` with quiet messages; null when MuPDF cannot make one.
//
// Threading contract: call it on the UI thread, the only thread that uses the base context.
// fz_clone_context copies the whole base context, so cloning on a worker while the UI thread opens
// or drops a document with the base context would be a data race. Hand the clone to the worker,
// which uses it alone and drops it there (MuPdfClone's destructor) when its work is done.
MuPdfClone CloneContext(fz_context* base);

} // namespace Lirvo
