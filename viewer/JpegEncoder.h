#pragma once

#include <QImage>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

namespace Lirvo {

// Encodes page images as baseline JPEG for print output. The image is cut into horizontal strips of
// whole MCU rows, encoded side by side on several threads with identical tables, and joined with restart
// markers into ONE standard JPEG stream (DRI = MCUs per strip, RSTn between strips, DC prediction reset
// at each), so the result is what a single-threaded encode with that restart interval would give.
//
// The strips' buffers and the joined stream keep their memory from one call to the next: a print job
// encodes many pages of one size, and fresh multi-megabyte buffers cost their page faults every page.
// One caller at a time; the caller encodes strips too, beside `threads` - 1 helper threads the encoder
// keeps until its end.
class JpegEncoder {
public:
    // `threads`: how many strips are encoded at once (at least 1).
    explicit JpegEncoder(int quality = 94, int threads = int(std::thread::hardware_concurrency()));

    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Encodes `image`: a 32-bit RGB format taken as opaque (Format_RGB32, Format_ARGB32,
    // Format_ARGB32_Premultiplied; the 4th byte is ignored and libjpeg reads the pixels in place), or
    // Format_Grayscale8. `grayscale` true writes a one-component (gray) JPEG, the colour converted inside
    // libjpeg; false writes YCbCr with 4:2:0 chroma. libjpeg turns no gray input into YCbCr, so a
    // Format_Grayscale8 image needs `grayscale` true.
    // Returns the JPEG bytes, valid until the next call or the encoder's end; empty on any failure
    // (null or unsupported image, a side above libjpeg's 65500, a libjpeg error, no memory).
    std::span<const unsigned char> Encode(const QImage& image, bool grayscale);

    // The memory its buffers hold now.
    size_t heldBytes() const;
    // What its buffers will hold once `image` is encoded, as far as can be told before: what they hold
    // now, or the strips' first guess at their size plus as much again for the joined stream.
    size_t bytesToEncode(const QImage& image) const;

private:
    // One strip's compressed stream, SOI to EOI, in a buffer that only grows.
    struct Strip {
        std::vector<unsigned char> buffer;
        size_t size = 0; // bytes written into `buffer`
    };

    bool EncodeStrips(const QImage& image, bool grayscale, int rowsPerStrip, unsigned restartInterval);
    bool JoinStrips(int imageHeight);
    void Help(std::stop_token stop); // a helper thread's life: each job posted, once

    int quality;
    int threads;
    std::vector<Strip> strips; // only the first `stripCount` are this call's
    size_t stripCount = 0;
    std::vector<unsigned char> output;

    std::mutex mutex;
    std::condition_variable_any jobPosted;
    std::condition_variable jobDone;
    const std::function<void()>* currentJob = nullptr; // the call's, while it waits for the helpers
    unsigned long long jobNumber = 0;
    size_t helpersDone = 0; // of the current job
    std::vector<std::jthread> helpers; // last: stopped and joined before the rest goes
};

} // namespace Lirvo
