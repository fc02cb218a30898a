#include "render/MuPdfMemoryBudget.h"

#include <cstdlib>
#include <cstring>

namespace Lirvo {

namespace {

// Each block starts with its payload size; the header is one max_align_t wide so the payload keeps
// malloc's alignment.
constexpr size_t HeaderSize = alignof(std::max_align_t);
static_assert(HeaderSize >= sizeof(size_t));

size_t StoredSize(void* block)
{
    size_t size;
    std::memcpy(&size, static_cast<char*>(block) - HeaderSize, sizeof size);
    return size;
}

void* Payload(void* raw, size_t size)
{
    std::memcpy(raw, &size, sizeof size);
    return static_cast<char*>(raw) + HeaderSize;
}

} // namespace

MuPdfMemoryBudget::MuPdfMemoryBudget(size_t cap) : byteCap(cap) {}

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
    // reserve() refuses anything above the cap, so size + HeaderSize cannot wrap.
    if (!budget->reserve(size))
        return nullptr;
    void* raw = std::malloc(size + HeaderSize);
    if (!raw) {
        budget->release(size);
        return nullptr;
    }
    return Payload(raw, size);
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
    const size_t old = StoredSize(block);
    // A growth is reserved before the block moves, so a refusal leaves the old block as it was.
    if (size > old && !budget->reserve(size - old))
        return nullptr;
    void* raw = std::realloc(static_cast<char*>(block) - HeaderSize, size + HeaderSize);
    if (!raw) {
        if (size > old)
            budget->release(size - old);
        return nullptr;
    }
    if (size < old)
        budget->release(old - size);
    return Payload(raw, size);
}

void MuPdfMemoryBudget::Free(void* user, void* block)
{
    if (!block)
        return;
    static_cast<MuPdfMemoryBudget*>(user)->release(StoredSize(block));
    std::free(static_cast<char*>(block) - HeaderSize);
}

} // namespace Lirvo
