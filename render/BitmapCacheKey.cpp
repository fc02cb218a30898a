#include "render/BitmapCacheKey.h"

namespace Lirvo {

namespace {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a 64 over the `size` low bytes of `value`, least significant byte first (little-endian layout).
uint64_t Fnv1a(uint64_t value, int size)
{
    uint64_t h = kFnvOffsetBasis;
    for (int i = 0; i < size; ++i) {
        h ^= (value >> (8 * i)) & 0xffu;
        h *= kFnvPrime;
    }
    return h;
}

void Combine(uint64_t& h, int32_t field)
{
    const uint64_t f = Fnv1a(uint64_t(uint32_t(field)), 4);
    h ^= f + 0x9e3779b9ull + (h << 6) + (h >> 2);
}

} // namespace

uint64_t BitmapCacheKeyHash::operator()(const BitmapCacheKey& key) const noexcept
{
    uint64_t h = Fnv1a(key.documentId, 8);
    Combine(h, key.pageIndex);
    Combine(h, key.rotation);
    Combine(h, key.scaleLevel);
    return h;
}

} // namespace Lirvo
