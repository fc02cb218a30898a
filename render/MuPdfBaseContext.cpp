/*
 * Builds the shared MuPDF context on the budget's allocator and a mutex array, registers the
 * document handlers, and makes quiet clones for worker threads. Construction either leaves a fully
 * set up context or none.
 */
#include "render/MuPdfBaseContext.h"

#include "render/JpegDecoderMemory.h"

namespace Lirvo {

namespace {

void DropMessage(void*, const char*) {}

} // namespace

void MuPdfLock(void* user, int lock)
{
    // user is muPdfMutexes.data(), so lock selects one of the array's mutexes.
    static_cast<std::mutex*>(user)[lock].lock();
}

void MuPdfUnlock(void* user, int lock)
{
    static_cast<std::mutex*>(user)[lock].unlock();
}

void QuietMuPdfMessages(fz_context* context)
{
    fz_set_error_callback(context, DropMessage, nullptr);
    fz_set_warning_callback(context, DropMessage, nullptr);
}

MuPdfBaseContext::MuPdfBaseContext(size_t memoryCap) : muPdfMemoryBudget(memoryCap)
{
    // Runs before fz_new_context, so the limit is in place before any decoder can be made.
    LimitJpegDecoderMemory();
    muPdfAllocContext = muPdfMemoryBudget.allocator();
    muPdfLockContext.user = muPdfMutexes.data();
    muPdfLockContext.lock = MuPdfLock;
    muPdfLockContext.unlock = MuPdfUnlock;
    // FZ_VERSION of the headers we build with: MuPDF refuses a context for any other version string.
    fz_context* created = fz_new_context(&muPdfAllocContext, &muPdfLockContext, StoreLimit);
    if (!created)
        return;
    QuietMuPdfMessages(created);
    bool failed = false;
    fz_try(created) {
        fz_register_document_handlers(created);
    }
    fz_catch(created) {
        failed = true;
    }
    // The context is dropped outside fz_catch and muPdfContext stays null, so operator bool
    // reports the failure.
    if (failed) {
        fz_drop_context(created);
        return;
    }
    muPdfContext = created;
}

MuPdfBaseContext::~MuPdfBaseContext()
{
    fz_drop_context(muPdfContext);
    muPdfContext = nullptr;
}

MuPdfClone CloneContext(fz_context* base)
{
    if (!base)
        return nullptr;
    // The clone shares the base's allocator and locks, so its memory counts against the same
    // budget.
    MuPdfClone clone(fz_clone_context(base));
    if (clone)
        QuietMuPdfMessages(clone.get()); // whatever the clone copied from the base, it stays quiet
    return clone;
}

} // namespace Lirvo
