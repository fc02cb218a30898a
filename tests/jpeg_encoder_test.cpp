// The print job's JPEG encoder: strips encoded on several threads and joined with restart markers make
// one stream that libjpeg and MuPDF decode without a warning to exactly the pixels of a plain
// one-piece libjpeg encode, close to the source's colours; failures give no bytes; one encoder's
// reused buffers give the right stream on every call.
#include "viewer/JpegEncoder.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <mupdf/fitz.h>

using namespace Lirvo;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Copy(std::span<const unsigned char> bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// Content that crosses every strip seam: a colour gradient, diagonal lines, and text-like dark boxes of
// random sizes, on white; converted to `format` at the end.
QImage PageLike(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(230, 40, 20));
    gradient.setColorAt(1, QColor(20, 90, 240));
    painter.fillRect(QRect(0, 0, width, height / 3 + 1), gradient);
    painter.setPen(QPen(QColor(0, 128, 0), 1.5));
    for (int x = -height; x < width; x += 23)
        painter.drawLine(x, 0, x + height, height);
    QRandomGenerator random(width * 7919 + height);
    for (int box = 0; box < width * height / 400 + 1; ++box)
        painter.fillRect(random.bounded(width), random.bounded(height), 1 + random.bounded(9),
                         1 + random.bounded(13), QColor(random.bounded(60), random.bounded(60), random.bounded(60)));
    painter.end();
    return image.convertToFormat(format);
}

struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// The test's own one-piece encode with the encoder's settings: standard tables, no restart interval.
Bytes PlainEncode(const QImage& image, bool grayscale)
{
    jpeg_compress_struct compress{};
    ErrorJump errors{};
    compress.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpOnError;
    errors.manager.output_message = Quiet;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&compress);
        std::free(bytes);
        return {};
    }
    jpeg_create_compress(&compress);
    jpeg_mem_dest(&compress, &bytes, &size);
    compress.image_width = JDIMENSION(image.width());
    compress.image_height = JDIMENSION(image.height());
    const bool gray8 = image.format() == QImage::Format_Grayscale8;
    compress.input_components = gray8 ? 1 : 4;
    compress.in_color_space = gray8 ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 94, TRUE);
    if (grayscale)
        jpeg_set_colorspace(&compress, JCS_GRAYSCALE);
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(compress.next_scanline)));
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    Bytes result(bytes, bytes + size);
    std::free(bytes);
    return result;
}

struct Decoded {
    bool decoded = false;
    int width = 0;
    int height = 0;
    int components = 0;
    long warnings = 0;
    Bytes pixels; // RGB or gray, rows packed
};

Decoded DecodeWithLibjpeg(const Bytes& jpeg)
{
    Decoded result;
    jpeg_decompress_struct decompress{};
    ErrorJump errors{};
    decompress.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpOnError;
    errors.manager.output_message = Quiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decompress);
        result.decoded = false;
        return result;
    }
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, jpeg.data(), jpeg.size());
    jpeg_read_header(&decompress, TRUE);
    decompress.out_color_space = decompress.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&decompress);
    result.width = int(decompress.output_width);
    result.height = int(decompress.output_height);
    result.components = decompress.output_components;
    result.pixels.resize(size_t(result.width) * size_t(result.height) * size_t(result.components));
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = result.pixels.data()
            + size_t(decompress.output_scanline) * size_t(result.width) * size_t(result.components);
        jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
    result.warnings = errors.manager.num_warnings;
    jpeg_destroy_decompress(&decompress);
    result.decoded = true;
    return result;
}

void CountWarning(void* count, const char*)
{
    ++*static_cast<long*>(count);
}

Decoded DecodeWithMuPdf(const Bytes& jpeg)
{
    Decoded result;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_set_warning_callback(ctx, CountWarning, &result.warnings);
    fz_set_error_callback(ctx, nullptr, nullptr);
    fz_buffer* volatile buffer = nullptr; // volatile: read after fz_try's jump
    fz_image* volatile image = nullptr;
    fz_pixmap* volatile pixmap = nullptr;
    fz_try(ctx)
    {
        buffer = fz_new_buffer_from_copied_data(ctx, jpeg.data(), jpeg.size());
        image = fz_new_image_from_buffer(ctx, buffer);
        pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        result.width = pixmap->w;
        result.height = pixmap->h;
        result.components = pixmap->n;
        for (int y = 0; y < pixmap->h; ++y) {
            const unsigned char* row = pixmap->samples + ptrdiff_t(y) * pixmap->stride;
            result.pixels.insert(result.pixels.end(), row, row + ptrdiff_t(pixmap->w) * pixmap->n);
        }
        result.decoded = true;
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_image(ctx, image);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx)
    {
        result.decoded = false;
    }
    fz_flush_warnings(ctx);
    fz_drop_context(ctx);
    return result;
}

// The restart markers in the entropy-coded data, after the first SOS segment.
int RestartMarkers(const Bytes& jpeg)
{
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xda)
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    int markers = 0;
    for (; at + 1 < jpeg.size(); ++at)
        markers += jpeg[at] == 0xff && jpeg[at + 1] >= 0xd0 && jpeg[at + 1] <= 0xd7;
    return markers;
}

// The mean absolute difference between the decoded samples and the source's colours, or, for a gray
// JPEG, the source's luma as JPEG weighs it (Qt's own gray conversion weighs the channels otherwise).
double MeanError(const Decoded& decoded, const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < decoded.height; ++y) {
        const unsigned char* wanted = rgb.constScanLine(y);
        const unsigned char* got = decoded.pixels.data() + size_t(y) * size_t(decoded.width * decoded.components);
        for (int x = 0; x < decoded.width; ++x) {
            const unsigned char* pixel = wanted + 3 * x;
            if (decoded.components == 1)
                sum += std::abs(0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2] - got[x]);
            else
                for (int i = 0; i < 3; ++i)
                    sum += std::abs(int(pixel[i]) - int(got[3 * x + i]));
        }
    }
    return sum / (double(decoded.width) * decoded.height * decoded.components);
}

struct Case {
    const char* name;
    int width;
    int height;
    QImage::Format format;
    bool grayscale;
    int threads;
};

std::string Describe(const Case& c)
{
    return std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " threads "
        + std::to_string(c.threads);
}

// Strips that meet at 16-row (colour) or 8-row (gray) seams: 4:2:0 chroma is averaged over 2x2 pixels
// within an MCU row only, and each strip's DC prediction starts afresh like after a restart marker, so
// the joined stream decodes to the same pixels as the one-piece encode.
TEST(JpegEncoder, JoinedStripsDecodeToThePixelsOfAOnePieceEncode)
{
    const Case cases[] = {
        {"colour from premultiplied", 203, 377, QImage::Format_ARGB32_Premultiplied, false, 1},
        {"colour from premultiplied", 203, 377, QImage::Format_ARGB32_Premultiplied, false, 3},
        {"colour from premultiplied", 203, 377, QImage::Format_ARGB32_Premultiplied, false, 8},
        {"colour from RGB32", 250, 331, QImage::Format_RGB32, false, 3},
        {"colour from ARGB32", 97, 161, QImage::Format_ARGB32, false, 8},
        {"gray from premultiplied", 203, 377, QImage::Format_ARGB32_Premultiplied, true, 1},
        {"gray from premultiplied", 203, 377, QImage::Format_ARGB32_Premultiplied, true, 8},
        {"gray from RGB32", 250, 331, QImage::Format_RGB32, true, 3},
        {"gray from Grayscale8", 203, 377, QImage::Format_Grayscale8, true, 1},
        {"gray from Grayscale8", 203, 377, QImage::Format_Grayscale8, true, 3},
        {"gray from Grayscale8", 203, 377, QImage::Format_Grayscale8, true, 8},
        {"one pixel", 1, 1, QImage::Format_ARGB32_Premultiplied, false, 8},
        {"one gray pixel", 1, 1, QImage::Format_Grayscale8, true, 8},
        {"smaller than a colour MCU row pair", 17, 15, QImage::Format_ARGB32_Premultiplied, false, 8},
        {"two gray MCU rows", 17, 15, QImage::Format_RGB32, true, 8},
        {"more threads than MCU rows", 40, 33, QImage::Format_ARGB32_Premultiplied, false, 8},
        {"tall", 61, 9001, QImage::Format_ARGB32_Premultiplied, false, 8},
        {"tall gray", 61, 9001, QImage::Format_Grayscale8, true, 3},
        {"more strips than restart marker numbers", 61, 9001, QImage::Format_RGB32, false, 12},
        // 8188 MCUs a row: the restart interval's 16 bits allow 8 MCU rows a strip, even on one thread.
        {"widest gray", 65500, 70, QImage::Format_Grayscale8, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        const QImage source = PageLike(c.width, c.height, c.format);
        JpegEncoder encoder(94, c.threads);
        const Bytes joined = Copy(encoder.Encode(source, c.grayscale));
        ASSERT_FALSE(joined.empty());
        const Bytes plain = PlainEncode(source, c.grayscale);
        ASSERT_FALSE(plain.empty());

        const int mcuSide = c.grayscale ? 8 : 16;
        const bool severalStrips = (c.threads > 1 && (c.height + mcuSide - 1) / mcuSide > 1) || c.width == 65500;
        EXPECT_EQ(RestartMarkers(joined) > 0, severalStrips);

        const Decoded reference = DecodeWithLibjpeg(plain);
        const Decoded ours = DecodeWithLibjpeg(joined);
        ASSERT_TRUE(ours.decoded);
        EXPECT_EQ(ours.warnings, 0);
        EXPECT_EQ(ours.width, c.width);
        EXPECT_EQ(ours.height, c.height);
        EXPECT_EQ(ours.components, c.grayscale ? 1 : 3);
        EXPECT_TRUE(ours.pixels == reference.pixels);

        const Decoded byMuPdf = DecodeWithMuPdf(joined);
        const Decoded referenceByMuPdf = DecodeWithMuPdf(plain);
        ASSERT_TRUE(byMuPdf.decoded);
        EXPECT_EQ(byMuPdf.warnings, 0);
        EXPECT_EQ(byMuPdf.width, c.width);
        EXPECT_EQ(byMuPdf.height, c.height);
        EXPECT_TRUE(byMuPdf.pixels == referenceByMuPdf.pixels);

        // Thin coloured lines lose much of their colour to 4:2:0 chroma (about 8 here, as in Qt's own
        // JPEG at this quality); red and blue swapped in the gradient would be far off.
        EXPECT_LT(MeanError(ours, source), c.grayscale ? 1.5 : 10.0);
    }
}

// libjpeg reads Qt's 32-bit pixels as B, G, R, X in memory on little-endian machines.
TEST(JpegEncoder, PrimaryColoursStayTheirColour)
{
    const struct {
        const char* name;
        QRgb colour;
    } cases[] = {{"red", qRgb(255, 0, 0)}, {"green", qRgb(0, 255, 0)}, {"blue", qRgb(0, 0, 255)}};
    JpegEncoder encoder(94, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(70, 90, QImage::Format_ARGB32_Premultiplied);
        image.fill(c.colour);
        const Decoded decoded = DecodeWithLibjpeg(Copy(encoder.Encode(image, false)));
        ASSERT_TRUE(decoded.decoded);
        ASSERT_EQ(decoded.components, 3);
        for (size_t at = 0; at < decoded.pixels.size(); at += 3) {
            ASSERT_NEAR(decoded.pixels[at], qRed(c.colour), 3) << "pixel " << at / 3;
            ASSERT_NEAR(decoded.pixels[at + 1], qGreen(c.colour), 3) << "pixel " << at / 3;
            ASSERT_NEAR(decoded.pixels[at + 2], qBlue(c.colour), 3) << "pixel " << at / 3;
        }
    }
}

TEST(JpegEncoder, ImagesItCannotEncodeGiveNoBytes)
{
    QImage gray(20, 20, QImage::Format_Grayscale8);
    gray.fill(100);
    const struct {
        const char* name;
        QImage image;
        bool grayscale;
    } cases[] = {
        {"null image", QImage(), false},
        {"one bit a pixel", QImage(64, 64, QImage::Format_Mono), true},
        {"24 bits a pixel", QImage(64, 64, QImage::Format_RGB888), false},
        // libjpeg's error in each of three strips at once.
        {"wider than libjpeg allows", QImage(65501, 40, QImage::Format_ARGB32_Premultiplied), false},
        {"wider than a restart interval can hold", QImage(600000, 1, QImage::Format_Grayscale8), true},
        // Every strip is within libjpeg's limit, the whole image not.
        {"taller than libjpeg allows", QImage(2, 65501, QImage::Format_RGB32), false},
        {"gray image as YCbCr", gray, false},
    };
    JpegEncoder encoder(94, 4);
    QImage page = PageLike(50, 70, QImage::Format_ARGB32_Premultiplied);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(encoder.Encode(c.image, c.grayscale).empty());
        // A failure leaves the encoder as good as new.
        const Decoded decoded = DecodeWithLibjpeg(Copy(encoder.Encode(page, false)));
        EXPECT_TRUE(decoded.decoded);
        EXPECT_EQ(decoded.height, 70);
    }
}

// The strips' buffers and the joined stream keep their memory: each call must still give exactly the
// stream a fresh encoder gives, whether the image is larger or smaller than the one before.
TEST(JpegEncoder, OneEncoderGivesTheStreamOfAFreshOneOnEveryCall)
{
    const Case cases[] = {
        {"large colour", 640, 900, QImage::Format_ARGB32_Premultiplied, false, 3},
        {"small colour", 33, 47, QImage::Format_RGB32, false, 3},
        {"large gray", 700, 1000, QImage::Format_Grayscale8, true, 3},
        {"one pixel", 1, 1, QImage::Format_ARGB32_Premultiplied, false, 3},
        {"medium gray from colour", 300, 400, QImage::Format_ARGB32_Premultiplied, true, 3},
        {"large colour again", 640, 900, QImage::Format_ARGB32_Premultiplied, false, 3},
    };
    JpegEncoder reused(94, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        const QImage source = PageLike(c.width, c.height, c.format);
        const Bytes ours = Copy(reused.Encode(source, c.grayscale));
        JpegEncoder fresh(94, 3);
        const Bytes expected = Copy(fresh.Encode(source, c.grayscale));
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(ours == expected);
        const Decoded decoded = DecodeWithLibjpeg(ours);
        ASSERT_TRUE(decoded.decoded);
        EXPECT_EQ(decoded.warnings, 0);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
    }
}

} // namespace
