#include "viewer/JpegEncoder.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <functional>
#include <cstdio> // jpeglib.h needs FILE
#include <mutex>
#include <new>
#include <system_error>

#include <jerror.h>
#include <jpeglib.h>

namespace Lirvo {

namespace {

// libjpeg's own handler would print and exit(); a failed strip jumps back to its EncodeStrip instead.
// Nothing between the setjmp and the jump has a destructor to run: libjpeg's frames and ours below.
struct StripErrors {
    jpeg_error_mgr manager; // first, so the jpeg_error_mgr* libjpeg hands back is this object
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<StripErrors*>(info->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// Writes into the strip's reused buffer, doubling it when libjpeg has filled it.
struct StripDestination {
    jpeg_destination_mgr manager; // first, as above
    std::vector<unsigned char>* buffer;
};

StripDestination& DestinationOf(j_compress_ptr compress)
{
    return *reinterpret_cast<StripDestination*>(compress->dest);
}

void StartAtBufferBegin(j_compress_ptr compress)
{
    std::vector<unsigned char>& buffer = *DestinationOf(compress).buffer;
    compress->dest->next_output_byte = buffer.data();
    compress->dest->free_in_buffer = buffer.size();
}

boolean GrowBuffer(j_compress_ptr compress)
{
    std::vector<unsigned char>& buffer = *DestinationOf(compress).buffer;
    const size_t full = buffer.size(); // libjpeg calls this only when the whole buffer is written
    bool grown = true;
    try {
        buffer.resize(std::max<size_t>(full * 2, 65536));
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) // outside the handler: the jump must not skip the end of a catch
        ERREXIT(compress, JERR_OUT_OF_MEMORY);
    compress->dest->next_output_byte = buffer.data() + full;
    compress->dest->free_in_buffer = buffer.size() - full;
    return TRUE;
}

void NothingToFlush(j_compress_ptr) {}

struct StripInput {
    const unsigned char* firstRow;
    qsizetype bytesPerLine;
    int width;
    int height;
    int components;
    J_COLOR_SPACE colorSpace;
    bool grayscale;
    int quality;
    unsigned restartInterval;
};

// Compresses `input` into `buffer` as a whole JPEG stream of `size` bytes; false on any libjpeg error.
bool EncodeStrip(const StripInput& input, std::vector<unsigned char>& buffer, size_t& size)
{
    // A first guess at the compressed size saves most regrowths; the buffer keeps whatever it reached.
    const size_t guess = size_t(input.width) * size_t(input.height) * size_t(input.components) / 4 + 4096;
    try {
        if (buffer.size() < guess)
            buffer.resize(guess);
    } catch (const std::bad_alloc&) {
        return false;
    }
    jpeg_compress_struct compress{};
    StripErrors errors{};
    StripDestination destination{{}, &buffer};
    compress.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    errors.manager.output_message = Silent;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&compress);
        return false;
    }
    jpeg_create_compress(&compress);
    destination.manager.init_destination = StartAtBufferBegin;
    destination.manager.empty_output_buffer = GrowBuffer;
    destination.manager.term_destination = NothingToFlush;
    compress.dest = &destination.manager;
    compress.image_width = JDIMENSION(input.width);
    compress.image_height = JDIMENSION(input.height);
    compress.input_components = input.components;
    compress.in_color_space = input.colorSpace;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, input.quality, TRUE);
    if (input.grayscale)
        jpeg_set_colorspace(&compress, JCS_GRAYSCALE);
    compress.optimize_coding = FALSE; // the standard tables, the same in every strip
    compress.restart_interval = input.restartInterval;
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW rows[16];
        const JDIMENSION count = std::min<JDIMENSION>(16, compress.image_height - compress.next_scanline);
        for (JDIMENSION row = 0; row < count; ++row)
            rows[row] = const_cast<JSAMPROW>(input.firstRow + (compress.next_scanline + row) * input.bytesPerLine);
        jpeg_write_scanlines(&compress, rows, count);
    }
    jpeg_finish_compress(&compress);
    size = buffer.size() - compress.dest->free_in_buffer;
    jpeg_destroy_compress(&compress);
    return true;
}

unsigned ReadBigEndian16(const unsigned char* bytes)
{
    return unsigned(bytes[0]) << 8 | bytes[1];
}

// The offset just past the SOS segment of a stream libjpeg wrote (SOI, then whole segments up to SOS),
// and the offset of its SOF0 segment; 0 for either when not found.
struct Headers {
    size_t frame = 0;
    size_t scanDataBegin = 0;
};

Headers FindHeaders(const unsigned char* bytes, size_t size)
{
    Headers headers;
    size_t at = 2; // after SOI
    while (at + 4 <= size && bytes[at] == 0xff) {
        const unsigned char marker = bytes[at + 1];
        const size_t end = at + 2 + ReadBigEndian16(bytes + at + 2);
        if (marker == 0xc0)
            headers.frame = at;
        if (marker == 0xda) {
            headers.scanDataBegin = end <= size ? end : 0;
            break;
        }
        at = end;
    }
    return headers;
}

} // namespace

JpegEncoder::JpegEncoder(int quality, int threads) : quality(quality), threads(std::max(threads, 1))
{
    // Kept for the encoder's life: starting them for each page cost about a millisecond, waking them a
    // tenth of that, beside a page's few milliseconds of encoding.
    helpers.reserve(size_t(this->threads - 1));
    try {
        for (int helper = 1; helper < this->threads; ++helper)
            helpers.emplace_back([this](std::stop_token stop) { Help(stop); });
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and the caller's encode every strip.
    }
}

void JpegEncoder::Help(std::stop_token stop)
{
    unsigned long long doneJob = 0;
    std::unique_lock lock(mutex);
    while (jobPosted.wait(lock, stop, [&] { return jobNumber != doneJob; })) {
        doneJob = jobNumber;
        const std::function<void()>& job = *currentJob;
        lock.unlock();
        job();
        lock.lock();
        ++helpersDone;
        jobDone.notify_one();
    }
}

size_t JpegEncoder::heldBytes() const
{
    size_t held = output.capacity();
    for (const Strip& strip : strips)
        held += strip.buffer.capacity();
    return held;
}

size_t JpegEncoder::bytesToEncode(const QImage& image) const
{
    // The strips' first guesses add up to a byte a pixel of 32-bit input (see EncodeStrip).
    const size_t firstGuess = size_t(std::max(image.width(), 0)) * size_t(std::max(image.height(), 0))
        * size_t(std::max(image.depth(), 8) / 8) / 4;
    return std::max(heldBytes(), 2 * firstGuess);
}

std::span<const unsigned char> JpegEncoder::Encode(const QImage& image, bool grayscale)
{
    output.clear();
    const bool gray8 = image.format() == QImage::Format_Grayscale8;
    const bool rgb32 = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied;
    // libjpeg refuses a width above its limit itself, but sees only the strips' heights.
    if (image.isNull() || !(rgb32 || (gray8 && grayscale)) || image.height() > int(JPEG_MAX_DIMENSION))
        return {};

    // A one-component scan's MCU is one 8x8 block; YCbCr 4:2:0 interleaves 16x16 pixels.
    const int mcuSide = grayscale ? 8 : 16;
    const int mcuRows = (image.height() + mcuSide - 1) / mcuSide;
    const int mcusPerRow = (image.width() + mcuSide - 1) / mcuSide;
    // A page's margins and blank lines encode far faster than its text: four strips a thread, taken in
    // turn, keep every thread busy to the end (a quarter faster than one strip a thread on a text page).
    const int wantedStrips = threads > 1 ? 4 * threads : 1;
    // The restart interval (DRI) holds at most 65535 MCUs; rows of more are wider than libjpeg allows.
    const int mcuRowsPerStrip
        = std::max(1, std::min((mcuRows + wantedStrips - 1) / wantedStrips, 65535 / mcusPerRow));
    stripCount = size_t((mcuRows + mcuRowsPerStrip - 1) / mcuRowsPerStrip);
    const unsigned restartInterval = stripCount > 1 ? unsigned(mcuRowsPerStrip * mcusPerRow) : 0;
    try {
        if (!EncodeStrips(image, grayscale, mcuRowsPerStrip * mcuSide, restartInterval)
            || !JoinStrips(image.height())) {
            output.clear();
            return {};
        }
    } catch (const std::exception&) { // no memory for the strips' records or the joined stream
        output.clear();
        return {};
    }
    return output;
}

bool JpegEncoder::EncodeStrips(const QImage& image, bool grayscale, int rowsPerStrip, unsigned restartInterval)
{
    if (strips.size() < stripCount)
        strips.resize(stripCount);
    const bool gray8 = image.format() == QImage::Format_Grayscale8;
    const J_COLOR_SPACE rgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    std::atomic<size_t> nextStrip = 0;
    std::atomic<bool> failed = false;
    const auto encodeStrips = [&] {
        for (size_t index = nextStrip++; index < stripCount && !failed; index = nextStrip++) {
            const int top = int(index) * rowsPerStrip;
            const StripInput input{image.constBits() + top * image.bytesPerLine(), image.bytesPerLine(),
                                   image.width(), std::min(rowsPerStrip, image.height() - top),
                                   gray8 ? 1 : 4, gray8 ? JCS_GRAYSCALE : rgb32, grayscale, quality,
                                   restartInterval};
            if (!EncodeStrip(input, strips[index].buffer, strips[index].size))
                failed = true;
        }
    };
    if (stripCount == 1 || helpers.empty()) {
        encodeStrips();
        return !failed;
    }
    const std::function<void()> job = encodeStrips;
    std::unique_lock lock(mutex);
    currentJob = &job;
    helpersDone = 0;
    ++jobNumber;
    jobPosted.notify_all();
    lock.unlock();
    encodeStrips();
    lock.lock();
    // Every helper runs each job once, if only to find no strip left: then none still holds `job`.
    jobDone.wait(lock, [&] { return helpersDone == helpers.size(); });
    return !failed;
}

bool JpegEncoder::JoinStrips(int imageHeight)
{
    const Strip& first = strips[0];
    const Headers headers = FindHeaders(first.buffer.data(), first.size);
    if (headers.frame == 0 || headers.scanDataBegin == 0)
        return false;
    size_t total = headers.scanDataBegin;
    for (size_t index = 0; index < stripCount; ++index)
        total += strips[index].size + 2; // at most the whole strip and one RSTn or the EOI
    output.reserve(total);
    output.insert(output.end(), first.buffer.begin(), first.buffer.begin() + ptrdiff_t(headers.scanDataBegin));
    // SOF0: marker (2), length (2), precision (1), then the image height.
    output[headers.frame + 5] = static_cast<unsigned char>(imageHeight >> 8);
    output[headers.frame + 6] = static_cast<unsigned char>(imageHeight & 0xff);
    for (size_t index = 0; index < stripCount; ++index) {
        const Strip& strip = strips[index];
        const size_t dataBegin = index == 0 ? headers.scanDataBegin
                                            : FindHeaders(strip.buffer.data(), strip.size).scanDataBegin;
        // Every strip's stream ends with EOI, after the scan's data.
        if (dataBegin == 0 || strip.size < dataBegin + 2 || strip.buffer[strip.size - 2] != 0xff
            || strip.buffer[strip.size - 1] != JPEG_EOI)
            return false;
        if (index > 0) {
            output.push_back(0xff);
            output.push_back(static_cast<unsigned char>(JPEG_RST0 + (index - 1) % 8));
        }
        output.insert(output.end(), strip.buffer.begin() + ptrdiff_t(dataBegin),
                      strip.buffer.begin() + ptrdiff_t(strip.size - 2));
    }
    output.push_back(0xff);
    output.push_back(JPEG_EOI);
    return true;
}

} // namespace Lirvo
