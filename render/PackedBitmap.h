#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Lirvo {

class PageImagePool;

// A page bitmap packed without loss while no page shows it: runs of one colour are stored once, other
// pixels as they are. A page of text is mostly paper, so it packs to a small part of its size, and
// its full-size memory can go back to the image pool for the next render instead of the next render
// paying for fresh memory. Unpacking gives the very pixels that were packed.
class PackedBitmap {
public:
    // Packed forms larger than this are refused, so that the packing buffer stays small.
    static constexpr size_t MaxBytes = size_t(8) << 20;

    // The packed form of a 32-bit image with packed rows, or nothing when the image has another
    // layout, or would not pack to half its size or less (a photograph, say: unpacking it again would
    // cost more than keeping it), or to MaxBytes or less. The words are gathered in `scratch`, so
    // that a caller packing page after page reuses one buffer (of MaxBytes at most) instead of
    // growing fresh memory every time; only the final words are copied out.
    static std::optional<PackedBitmap> Pack(const QImage& image, std::vector<uint32_t>& scratch);

    // The pixels again, in an image from `pool` when it has one of this size and format (else a
    // fresh one); null when no memory is to be had.
    QImage Unpack(PageImagePool& pool) const;

    size_t bytes() const { return words.size() * sizeof(uint32_t); }

private:
    PackedBitmap(int width, int height, QImage::Format format, std::vector<uint32_t> words);

    int width;
    int height;
    QImage::Format format;
    // Tokens: a header word, with the high bit set for a run (then the run's pixel follows) and clear
    // for literal pixels (then that many pixels follow); the low 31 bits count the pixels.
    std::vector<uint32_t> words;
};

} // namespace Lirvo
