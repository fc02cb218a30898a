#include "platform/ScaleDownInto.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lirvo {

namespace {

// The weights of one target pixel along an axis are fixed point and add up to exactly One, below
// 2^15 so that SSE2's signed 16-bit multiply-add takes them. Down a column, a byte's weighted sum takes
// 22 bits; it is kept with 7 fraction bits (Down), below 2^15 too, and across a row that times One
// again stays within 29 bits.
constexpr int WeightBits = 14;
constexpr int One = 1 << WeightBits;
constexpr int Down = WeightBits - 7;
constexpr int RoundDown = 1 << (Down - 1);
constexpr int Across = WeightBits + 7;

// The source pixels that one target pixel covers along an axis: `count` from `first`, their weights
// from `offset` on in Taps::weights.
struct Span {
    int first;
    int count;
    size_t offset;
};

struct Taps {
    std::vector<Span> spans; // one per target pixel
    std::vector<int16_t> weights;
};

// Along an axis of `from` source pixels reduced to `to`, in units of 1/to of a source pixel: target
// pixel t covers [t x from, (t + 1) x from) and source pixel s covers [s x to, (s + 1) x to). A weight
// is the covered length up to the source pixel's end, rounded, less the same up to its start, so that
// rounding never makes a target pixel's weights add up to more or less than One.
Taps TapsAlong(int from, int to)
{
    Taps taps;
    taps.spans.reserve(size_t(to));
    taps.weights.reserve(size_t(from) + size_t(to));
    for (int t = 0; t < to; ++t) {
        const int64_t start = int64_t(t) * from, end = start + from;
        const int first = int(start / to), last = int((end - 1) / to);
        taps.spans.push_back({first, last - first + 1, taps.weights.size()});
        int before = 0;
        for (int s = first; s <= last; ++s) {
            const int64_t covered = std::min(int64_t(s + 1) * to, end) - start;
            const auto upTo = int((covered * One + from / 2) / from);
            taps.weights.push_back(int16_t(upTo - before));
            before = upTo;
        }
    }
    return taps;
}

// The weighted sums down the source rows `lines` (`count` of them, weights from `weight`) of each of
// `bytes` bytes, with Down fewer bits.
void SumDown(const uchar* const* lines, const int16_t* weight, int count, size_t bytes, int16_t* sums)
{
    size_t k = 0;
#if defined(__SSE2__)
    // Two rows at a time: their bytes interleaved, so that one multiply-add weighs and adds both.
    const __m128i zero = _mm_setzero_si128();
    const __m128i rounding = _mm_set1_epi32(RoundDown);
    for (; k + 16 <= bytes; k += 16) {
        __m128i total[4] = {zero, zero, zero, zero};
        for (int i = 0; i < count; i += 2) {
            const bool pair = i + 1 < count;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[i] + k));
            const __m128i b = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[i + 1] + k)) : zero;
            const __m128i weights = _mm_set1_epi32(int(uint16_t(weight[i])) | (pair ? int(weight[i + 1]) << 16 : 0));
            const __m128i low = _mm_unpacklo_epi8(a, b), high = _mm_unpackhi_epi8(a, b);
            total[0] = _mm_add_epi32(total[0], _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), weights));
            total[1] = _mm_add_epi32(total[1], _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), weights));
            total[2] = _mm_add_epi32(total[2], _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), weights));
            total[3] = _mm_add_epi32(total[3], _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), weights));
        }
        auto* out = reinterpret_cast<__m128i*>(sums + k);
        for (__m128i& t : total)
            t = _mm_srli_epi32(_mm_add_epi32(t, rounding), Down);
        _mm_storeu_si128(out, _mm_packs_epi32(total[0], total[1]));
        _mm_storeu_si128(out + 1, _mm_packs_epi32(total[2], total[3]));
    }
#endif
    for (; k < bytes; ++k) {
        int total = 0;
        for (int i = 0; i < count; ++i)
            total += weight[i] * lines[i][k];
        sums[k] = int16_t((total + RoundDown) >> Down);
    }
}

// One target row from the column sums: each pixel's four bytes (whatever their order) the weighted
// sums of the columns it covers, rounded.
void SumAcross(const int16_t* sums, const Taps& columns, uchar* out)
{
    constexpr int Half = 1 << (Across - 1);
    for (const Span& span : columns.spans) {
        const int16_t* in = sums + size_t(span.first) * 4;
        const int16_t* weight = columns.weights.data() + span.offset;
#if defined(__SSE2__)
        // Two source pixels at a time: their channels interleaved, so that one multiply-add weighs and
        // adds both.
        __m128i total = _mm_set1_epi32(Half);
        int i = 0;
        for (; i + 2 <= span.count; i += 2) {
            const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 4));
            const __m128i weights = _mm_set1_epi32(int(uint16_t(weight[i])) | int(weight[i + 1]) << 16);
            total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi16(two, _mm_srli_si128(two, 8)), weights));
        }
        if (i < span.count) {
            const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i * 4));
            const __m128i weights = _mm_set1_epi32(int(uint16_t(weight[i])));
            total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi16(one, _mm_setzero_si128()), weights));
        }
        const __m128i words = _mm_packs_epi32(_mm_srli_epi32(total, Across), total);
        const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out, &pixel, 4);
#else
        for (int c = 0; c < 4; ++c) {
            int total = Half;
            for (int i = 0; i < span.count; ++i)
                total += weight[i] * in[i * 4 + c];
            out[c] = uchar(total >> Across);
        }
#endif
        out += 4;
    }
}

// What a reduction reads and writes.
struct Reduction {
    const uchar* source;
    qsizetype sourceStride;
    size_t rowBytes; // of a source row
    uchar* target;
    qsizetype targetStride;
    Taps columns, rows;

    // Target rows [first, end), with `sums` of rowBytes and `lines` as scratch.
    void drawRows(int first, int end, std::vector<int16_t>& sums, std::vector<const uchar*>& lines) const
    {
        for (int y = first; y < end; ++y) {
            const Span& span = rows.spans[size_t(y)];
            lines.clear();
            for (int i = 0; i < span.count; ++i)
                lines.push_back(source + (span.first + i) * sourceStride);
            SumDown(lines.data(), rows.weights.data() + span.offset, span.count, rowBytes, sums.data());
            SumAcross(sums.data(), columns, target + y * targetStride);
        }
    }
};

// A reduction shared out in bands of target rows. Whoever takes part (the caller and helpers from
// Qt's global thread pool, as QImage::scaled has) takes band after band until none is left, so the
// caller never waits for a helper that has not started: a busy pool only leaves it more bands. A
// helper that starts after the last band was taken touches nothing but this state, which it shares.
class Bands {
public:
    Bands(Reduction reduction, int count) : reduction(std::move(reduction)), count(count), left(count) {}

    void takePart()
    {
        std::vector<int16_t> sums;
        std::vector<const uchar*> lines;
        const auto height = int64_t(reduction.rows.spans.size());
        for (int band; (band = next.fetch_add(1)) < count;) {
            sums.resize(reduction.rowBytes); // only once a band is had: a late helper gets none
            reduction.drawRows(int(band * height / count), int((band + 1) * height / count), sums, lines);
            if (left.fetch_sub(1) == 1) {
                const std::lock_guard lock(mutex);
                done.notify_all();
            }
        }
    }

    // Returns once every band is drawn.
    void wait()
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return left == 0; });
    }

private:
    const Reduction reduction;
    const int count;
    std::atomic<int> next{0};
    std::atomic<int> left;
    std::mutex mutex;
    std::condition_variable done;
};

// Source pixels worth a band of their own: a few hundred microseconds of work.
constexpr qsizetype BandPixels = qsizetype(1) << 18;

} // namespace

bool ScaleDownInto(const QImage& source, QImage& target)
{
    const bool readable = source.format() == QImage::Format_ARGB32_Premultiplied
        || source.format() == QImage::Format_RGB32;
    if (!readable || target.format() != QImage::Format_ARGB32_Premultiplied || source.isNull() || target.isNull()
        || target.width() > source.width() || target.height() > source.height())
        return false;
    QThreadPool* const pool = QThreadPool::globalInstance(); // null once the application is going
    const qsizetype pixels = qsizetype(source.width()) * source.height();
    // Two bands a thread: what a late or slow helper leaves is shared out again.
    const int most = pool ? std::max(1, std::min(2 * pool->maxThreadCount(), target.height())) : 1;
    const int count = int(std::clamp<qsizetype>(pixels / BandPixels, 1, most));
    // The target's memory is taken here, once: a QImage's own accessors may detach, which is for one
    // thread only.
    Reduction reduction{source.constBits(),
                        source.bytesPerLine(),
                        size_t(source.width()) * 4,
                        target.bits(),
                        target.bytesPerLine(),
                        TapsAlong(source.width(), target.width()),
                        TapsAlong(source.height(), target.height())};
    const auto bands = std::make_shared<Bands>(std::move(reduction), count);
    for (int helper = 1; helper < count; ++helper)
        pool->start([bands] { bands->takePart(); });
    bands->takePart();
    bands->wait();
    return true;
}

} // namespace Lirvo
