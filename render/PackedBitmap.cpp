#include "render/PackedBitmap.h"

#include "render/PageImagePool.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lirvo {

namespace {

constexpr uint32_t RunFlag = 0x80000000u;
// A run shorter than this costs as many words as a literal and breaks the literal around it.
constexpr size_t MinRun = 3;

// The index of the first pixel from `from` on that differs from `value` (or `count`). Runs of paper
// are long, so they are compared four pixels at a time where the processor can.
size_t RunEnd(const uint32_t* pixels, size_t from, size_t count, uint32_t value)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(int(value));
    for (; from + 4 <= count; from += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + from));
        const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi32(four, wanted)));
        if (equal != 0xFFFFu)
            return from + size_t(__builtin_ctz(~equal)) / 4;
    }
#endif
    while (from < count && pixels[from] == value)
        ++from;
    return from;
}

} // namespace

PackedBitmap::PackedBitmap(int width, int height, QImage::Format format, std::vector<uint32_t> words)
    : width(width), height(height), format(format), words(std::move(words))
{
}

std::optional<PackedBitmap> PackedBitmap::Pack(const QImage& image, std::vector<uint32_t>& scratch)
{
    if (image.isNull() || image.depth() != 32 || image.bytesPerLine() != qsizetype(image.width()) * 4)
        return std::nullopt;
    const size_t count = size_t(image.width()) * size_t(image.height());
    if (count >= RunFlag)
        return std::nullopt;
    const auto* const pixels = reinterpret_cast<const uint32_t*>(image.constBits());
    const size_t limit = std::min(count / 2, MaxBytes / sizeof(uint32_t) - 2);

    scratch.clear();
    // Never grows below: a run's two words pass the limit at most, and then packing stops.
    scratch.reserve(limit + 2);
    size_t literalStart = 0;
    const auto flushLiteral = [&](size_t end) {
        if (end == literalStart)
            return;
        scratch.push_back(uint32_t(end - literalStart));
        scratch.insert(scratch.end(), pixels + literalStart, pixels + end);
    };
    for (size_t i = 0; i < count;) {
        const uint32_t value = pixels[i];
        const size_t end = RunEnd(pixels, i + 1, count, value);
        if (end - i >= MinRun) {
            flushLiteral(i);
            scratch.push_back(RunFlag | uint32_t(end - i));
            scratch.push_back(value);
            literalStart = end;
        }
        i = end;
        // The words so far and the literal still open, with its header.
        if (scratch.size() + (i - literalStart) + 1 > limit)
            return std::nullopt;
    }
    flushLiteral(count);
    return PackedBitmap(image.width(), image.height(), image.format(),
                        std::vector<uint32_t>(scratch.begin(), scratch.end()));
}

QImage PackedBitmap::Unpack(PageImagePool& pool) const
{
    QImage image;
    if (format == QImage::Format_ARGB32_Premultiplied)
        image = pool.Take(width, height);
    if (image.isNull())
        image = QImage(width, height, format);
    if (image.isNull())
        return {};
    auto* out = reinterpret_cast<uint32_t*>(image.bits());
    for (size_t w = 0; w < words.size();) {
        const uint32_t header = words[w++];
        const size_t length = header & ~RunFlag;
        if (header & RunFlag) {
            std::fill_n(out, length, words[w++]);
        } else {
            std::memcpy(out, &words[w], length * sizeof(uint32_t));
            w += length;
        }
        out += length;
    }
    return image;
}

} // namespace Lirvo
