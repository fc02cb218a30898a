#include "render/MuPdfMemoryBudget.h"

#include "platform/MappedMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Lirvo {

namespace {

// Each block starts with its payload size and, for a block mapped apart, the length of its mapping (0
// for a block from malloc); the header is one max_align_t wide so the payload keeps malloc's alignment.
constexpr size_t HeaderSize = alignof(std::max_align_t);
static_assert(HeaderSize >= 2 * sizeof(size_t));

// malloc's chunk: its size word, then rounding to 16 bytes, never less than 32.
constexpr size_t MallocSizeWord = sizeof(size_t);
constexpr size_t MallocAlignment = 16;
constexpr size_t MallocLeastChunk = 32;

// MuPDF's list of the objects on a path (the page tree walk that finds a page, among others) keeps
// eight entries inline; when it outgrows them it moves to a fresh 64-byte block without copying
// them and compares later objects with those eight unwritten ints. Old heap bytes there can name an
// object of the path, and the page fails as a "cycle in page tree" at random. Small blocks are
// therefore handed out zeroed: no object has number 0.
constexpr size_t ZeroedBlockSize = 64;

struct BlockHeader {
    size_t size;
    size_t mappedLength;
};

char* Raw(void* block)
{
    return static_cast<char*>(block) - HeaderSize;
}

BlockHeader HeaderOf(void* block)
{
    BlockHeader header;
    std::memcpy(&header, Raw(block), sizeof header);
    return header;
}

void* Payload(void* raw, size_t size, size_t mappedLength = 0)
{
    const BlockHeader header{size, mappedLength};
    std::memcpy(raw, &header, sizeof header);
    return static_cast<char*>(raw) + HeaderSize;
}

bool IsLarge(size_t size)
{
    return size >= MuPdfMemoryBudget::LargeBlockBytes;
}

// The refusal state of the calling thread: a refused request MuPDF may still retry, whether it was
// refused while another render held a turn, and the requests that stayed refused.
struct RefusalTrack {
    bool pending = false;
    bool pendingBesideOthers = false;
    size_t pendingSize = 0;
    uint64_t refused = 0;
    uint64_t refusedBesideOthers = 0;

    void settle()
    {
        if (pending) {
            ++refused;
            refusedBesideOthers += pendingBesideOthers;
        }
        pending = false;
    }
};

thread_local RefusalTrack refusals;
thread_local bool holdsTurn = false;

// Called for each request before it is answered: a retry of the pending refusal keeps it pending;
// any other request shows MuPDF gave it up.
void NoteRequest(size_t size)
{
    if (refusals.pending && size != refusals.pendingSize)
        refusals.settle();
}

// `turnsHeld` is read at the answer: the last refusal of a request tells whether it failed beside
// another render, whose memory goes when its turn ends.
void NoteAnswer(size_t size, bool granted, int turnsHeld)
{
    refusals.pending = !granted;
    refusals.pendingBesideOthers = !granted && holdsTurn && turnsHeld > 1;
    refusals.pendingSize = size;
}

uint64_t RefusedBesideOthersOnThisThread()
{
    refusals.settle();
    return refusals.refusedBesideOthers;
}

} // namespace

MuPdfMemoryBudget::MuPdfMemoryBudget(size_t cap) : byteCap(cap) {}

size_t MuPdfMemoryBudget::Footprint(size_t size)
{
    // No block this large can exist, and adding the header or rounding to pages would wrap: reserve()
    // refuses SIZE_MAX.
    if (size > SIZE_MAX / 2)
        return SIZE_MAX;
    constexpr size_t Overhead = HeaderSize + MallocSizeWord + MallocAlignment - 1;
    if (IsLarge(size))
        return WholePages(size + HeaderSize);
    const size_t chunk = (size + Overhead) & ~(MallocAlignment - 1);
    return chunk < MallocLeastChunk ? MallocLeastChunk : chunk;
}

uint64_t MuPdfMemoryBudget::RefusedRequestsOnThisThread()
{
    refusals.settle();
    return refusals.refused;
}

MuPdfMemoryBudget* MuPdfMemoryBudget::Of(fz_context* context)
{
    if (!context || context->alloc.malloc != &Allocate)
        return nullptr;
    return static_cast<MuPdfMemoryBudget*>(context->alloc.user);
}

MuPdfMemoryBudget::Turn::Turn(MuPdfMemoryBudget* budget, TurnKind kind)
    : budget(budget), kind(kind), refusedBesideOthersBefore(RefusedBesideOthersOnThisThread())
{
    if (!budget)
        return;
    std::unique_lock lock(budget->turnMutex);
    if (kind == TurnKind::Alone) {
        ++budget->aloneTurnsWaiting;
        budget->turnEnded.wait(lock, [budget] { return !budget->aloneTurn && budget->sharedTurns == 0; });
        --budget->aloneTurnsWaiting;
        budget->aloneTurn = true;
    } else {
        // An alone turn waiting goes first, or a stream of shared turns could keep it waiting for ever.
        budget->turnEnded.wait(lock, [budget] { return !budget->aloneTurn && budget->aloneTurnsWaiting == 0; });
        ++budget->sharedTurns;
    }
    ++budget->turnsHeld;
    holdsTurn = true;
}

MuPdfMemoryBudget::Turn::~Turn()
{
    if (!budget)
        return;
    holdsTurn = false;
    {
        const std::lock_guard lock(budget->turnMutex);
        if (kind == TurnKind::Alone)
            budget->aloneTurn = false;
        else
            --budget->sharedTurns;
        --budget->turnsHeld;
    }
    budget->turnEnded.notify_all();
}

bool MuPdfMemoryBudget::Turn::refusedBesideOthers() const
{
    return RefusedBesideOthersOnThisThread() != refusedBesideOthersBefore;
}

bool MuPdfMemoryBudget::reserve(size_t bytes)
{
    size_t current = outstandingBytes.load(std::memory_order_relaxed);
    do {
        if (bytes > byteCap - current)
            return false;
    } while (!outstandingBytes.compare_exchange_weak(current, current + bytes, std::memory_order_relaxed));
    return true;
}

void MuPdfMemoryBudget::release(size_t bytes)
{
    outstandingBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

void* MuPdfMemoryBudget::Allocate(void* user, size_t size)
{
    auto* budget = static_cast<MuPdfMemoryBudget*>(user);
    NoteRequest(size);
    void* const block = IsLarge(size) ? budget->allocateLarge(size) : budget->allocateSmall(size);
    NoteAnswer(size, block != nullptr, budget->turnsHeld.load());
    return block;
}

void* MuPdfMemoryBudget::allocateSmall(size_t size)
{
    const size_t footprint = Footprint(size);
    // reserve() refuses anything above the cap, so size + HeaderSize cannot wrap.
    if (!reserve(footprint))
        return nullptr;
    void* const raw = size <= ZeroedBlockSize ? std::calloc(1, size + HeaderSize) : std::malloc(size + HeaderSize);
    if (!raw) {
        release(footprint);
        return nullptr;
    }
    return Payload(raw, size);
}

void* MuPdfMemoryBudget::allocateLarge(size_t size)
{
    const size_t length = Footprint(size);
    if (!reserve(length))
        return nullptr;
    unsigned char* const raw = MapBlock(length);
    if (!raw) {
        release(length);
        return nullptr;
    }
    return Payload(raw, size, length);
}

void* MuPdfMemoryBudget::Reallocate(void* user, void* block, size_t size)
{
    if (!block)
        return Allocate(user, size);
    if (size == 0) {
        Free(user, block);
        return nullptr;
    }
    auto* budget = static_cast<MuPdfMemoryBudget*>(user);
    const BlockHeader old = HeaderOf(block);
    if (old.mappedLength != 0 && IsLarge(size))
        return budget->remapLarge(block, old.mappedLength, size);
    if (old.mappedLength != 0 || IsLarge(size)) {
        // Between a block mapped apart and one from malloc the contents move, to a block taken before the
        // old one goes, so a refusal leaves it as it was; the smaller of the two is under 1 MiB.
        void* const moved = Allocate(user, size);
        if (!moved)
            return nullptr;
        std::memcpy(moved, block, std::min(old.size, size));
        Free(user, block);
        return moved;
    }
    NoteRequest(size);
    const size_t oldFootprint = Footprint(old.size);
    const size_t newFootprint = Footprint(size);
    // A growth is reserved before the block moves, so a refusal leaves the old block as it was.
    if (newFootprint > oldFootprint && !budget->reserve(newFootprint - oldFootprint)) {
        NoteAnswer(size, false, budget->turnsHeld.load());
        return nullptr;
    }
    void* raw = std::realloc(Raw(block), size + HeaderSize);
    NoteAnswer(size, raw != nullptr, budget->turnsHeld.load());
    if (!raw) {
        if (newFootprint > oldFootprint)
            budget->release(newFootprint - oldFootprint);
        return nullptr;
    }
    if (newFootprint < oldFootprint)
        budget->release(oldFootprint - newFootprint);
    return Payload(raw, size);
}

void* MuPdfMemoryBudget::remapLarge(void* block, size_t mappedLength, size_t size)
{
    // MuPDF grows its edge lists and buffers by doubling them: counting the old block beside the new
    // one while the contents move would halve the largest list a page can have within the cap. The
    // mapping grows or shrinks where it is, or its pages move uncopied (GrowBlock), and only the
    // difference is counted.
    NoteRequest(size);
    const size_t length = Footprint(size); // SIZE_MAX for a size no block can have, which reserve() refuses
    char* raw = Raw(block);
    bool granted = true;
    if (length > mappedLength) {
        granted = reserve(length - mappedLength);
        if (granted) {
            unsigned char* const grown = GrowBlock(reinterpret_cast<unsigned char*>(raw), mappedLength, length);
            granted = grown != nullptr;
            if (granted)
                raw = reinterpret_cast<char*>(grown);
            else
                release(length - mappedLength);
        }
    } else if (length < mappedLength) {
        munmap(raw + length, mappedLength - length); // whole pages: Footprint rounds to them
        release(mappedLength - length);
    }
    NoteAnswer(size, granted, turnsHeld.load());
    return granted ? Payload(raw, size, length) : nullptr;
}

void MuPdfMemoryBudget::Free(void* user, void* block)
{
    if (!block)
        return;
    auto* budget = static_cast<MuPdfMemoryBudget*>(user);
    const BlockHeader header = HeaderOf(block);
    if (header.mappedLength != 0) {
        munmap(Raw(block), header.mappedLength);
        budget->release(header.mappedLength);
        return;
    }
    budget->release(Footprint(header.size));
    std::free(Raw(block));
}

} // namespace Lirvo
