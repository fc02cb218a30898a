#pragma once

#include <cstdint>

namespace Lirvo {

// The identity of one rendered page bitmap. Rotation is 0..359; the scale level of a stored key is >= 1.
struct BitmapCacheKey {
    uint64_t documentId = 0;
    int32_t pageIndex = 0;
    int32_t rotation = 0;
    int32_t scaleLevel = 0;

    friend bool operator==(const BitmapCacheKey&, const BitmapCacheKey&) = default;
};

// FNV-1a 64 of the document id's 8 little-endian bytes, then each 32-bit field's own FNV-1a 64 mixed in
// with the golden-ratio combine. Fixed so that hashes are the same on every build.
struct BitmapCacheKeyHash {
    uint64_t operator()(const BitmapCacheKey& key) const noexcept;
};

} // namespace Lirvo
