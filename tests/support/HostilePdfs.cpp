/*
 * Generates compact PDF files whose content turns into a great deal of work when opened: a huge
 * image, either as Flate data or as a JPEG header that claims a huge frame, a content stream of
 * tiny numbers, a path with very many points, and a page tree whose shared nodes count far more
 * pages than it holds. Large repeated content goes through FlateStream a piece at a time, so only
 * compressed bytes stay in memory, and each file is put together from object strings with RawPdf
 * and StreamObject.
 */
#include "HostilePdfs.h"

#include "PdfFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <zlib.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace LirvoTest {

namespace {

// A Flate stream written a piece at a time (the whole may be gigabytes).
class FlateStream {
public:
    explicit FlateStream(int level = Z_BEST_COMPRESSION)
    {
        if (deflateInit(&z, level) != Z_OK)
            throw std::runtime_error("deflateInit failed");
    }
    ~FlateStream() { deflateEnd(&z); }
    FlateStream(const FlateStream&) = delete;
    FlateStream& operator=(const FlateStream&) = delete;

    // All pieces must be added before Finish, which moves the compressed bytes out and ends the
    // stream.
    void Add(const std::string& piece) { Feed(piece, Z_NO_FLUSH); }

    std::string Finish(const std::string& tail)
    {
        Feed(tail, Z_FINISH);
        return std::move(compressed);
    }

private:
    void Feed(const std::string& piece, int flush)
    {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = uInt(piece.size());
        // deflate is called again for as long as it fills the whole output buffer, since a full
        // buffer may mean more output is pending; leftover room means this input is fully
        // consumed.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }

    z_stream z{};
    std::string compressed;
    // A 64 KiB output buffer, reused on every round.
    std::vector<unsigned char> out = std::vector<unsigned char>(1 << 16);
};

// `head`, `unit` repeated `count` times, then `tail`, Flate-compressed.
std::string FlateRepeated(const std::string& head, const std::string& unit, size_t count, const std::string& tail)
{
    FlateStream stream;
    stream.Add(head);
    // The repeated data is never built as one string: each copy goes into the compressor and only
    // its compressed form is kept.
    for (size_t i = 0; i < count; ++i)
        stream.Add(unit);
    return stream.Finish(tail);
}

// A 16 x 16 grey progressive JPEG whose frame header is then made to claim side x side pixels; the
// scans that follow cover only the first blocks.
std::string ProgressiveJpegHeader(int side)
{
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &bytes, &size);
    compress.image_width = compress.image_height = 16;
    compress.input_components = 1;
    compress.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&compress);
    jpeg_simple_progression(&compress);
    jpeg_start_compress(&compress, TRUE);
    std::vector<unsigned char> row(16, 128);
    JSAMPROW rowPointer = row.data();
    while (compress.next_scanline < compress.image_height)
        jpeg_write_scanlines(&compress, &rowPointer, 1);
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    // The buffer filled through jpeg_mem_dest is copied into the string and then released with
    // free.
    std::string jpeg(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);

    // SOF2: marker, length (2), precision (1), height (2), width (2).
    const size_t frame = jpeg.find("\xff\xc2");
    if (frame == std::string::npos)
        throw std::runtime_error("no progressive frame header");
    // Height and width are two big-endian bytes each, at offsets 5 and 7 from the marker, so side
    // must fit in 16 bits; 20000, for example, is written as 0x4E then 0x20.
    jpeg[frame + 5] = char(side >> 8);
    jpeg[frame + 6] = char(side & 0xff);
    jpeg[frame + 7] = char(side >> 8);
    jpeg[frame + 8] = char(side & 0xff);
    return jpeg;
}

std::string ImageObject(HugeImageKind kind, int side)
{
    const std::string size = "/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height "
        + std::to_string(side);
    if (kind == HugeImageKind::ProgressiveJpegHeader)
        return StreamObject(size + " /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode",
                      ProgressiveJpegHeader(side));
    const std::string colours = kind == HugeImageKind::Gray1Bit ? "/DeviceGray"
                                                                : "[/Indexed /DeviceRGB 1 <ff0000ff0000>]";
    // Each row is side bits rounded up to whole bytes, so side 20000 gives 2500 bytes a row and 50
    // million bytes for the image before compression, and all-zero rows compress to very little.
    const std::string row(size_t(side + 7) / 8, '\0'); // every sample 0: black, or palette entry 0
    return StreamObject(size + " /BitsPerComponent 1 /ColorSpace " + colours + " /Filter /FlateDecode",
                  FlateRepeated({}, row, size_t(side), {}));
}

} // namespace

std::string HugeImagePdf(HugeImageKind kind, int side, HugeImagePlacement placement)
{
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string image = ImageObject(kind, side);
    const std::string imageResources = "<< /XObject << /Im0 4 0 R >> >>";
    // Objects are referred to by their place in the list counting from 1 (page tree 2, page 3,
    // image 4, content stream 5), and the cm matrix stretches the image's unit square over the
    // whole 600 x 600 page.
    if (placement == HugeImagePlacement::Page)
        return RawPdf({catalog, pages,
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 5 0 R /Resources "
                           + imageResources + " >>",
                       image, StreamObject("", "q 600 0 0 600 0 0 cm /Im0 Do Q")});
    // The glyph "a" is the image on its 1000 x 1000 unit square; the page shows it at 600 points.
    return RawPdf({catalog, pages,
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 5 0 R /Resources << /Font "
                   "<< /T3 6 0 R >> >> >>",
                   image, StreamObject("", "BT /T3 600 Tf 0 0 Td (a) Tj ET"),
                   "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                   "/Widths [1000] /Resources "
                       + imageResources + " >>",
                   StreamObject("", "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm /Im0 Do Q")});
}

std::string TinyObjectsPdf(size_t count)
{
    // The text array holds count numbers, each an adjustment of 1 with no string to show, so the
    // stream is 2 bytes per entry before compression and parses into that many tiny objects.
    return RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << "
                   "/F1 5 0 R >> >> >>",
                   StreamObject("/Filter /FlateDecode", FlateRepeated("BT /F1 12 Tf [", "1 ", count, "] TJ ET\n")),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

std::string LongPathPdf(size_t points)
{
    // Across the page from left to right, a wave with each point alternately a little below and above
    // it, as a plot of noisy data; in hundredths of a point, written as integers, which is quick.
    FlateStream contents(Z_BEST_SPEED);
    // The 0.01 scale turns the integer coordinates back into points; the path starts at 397, which
    // is the wave's height at x 0 less the 3 of an even point.
    contents.Add("0.01 0 0 0.01 0 0 cm 0 39700 m\n");
    std::string piece;
    char number[24];
    const auto add = [&](long value, char after) {
        piece.append(number, std::to_chars(number, number + sizeof number, value).ptr);
        piece += after;
    };
    for (size_t i = 1; i < points; ++i) {
        // x runs from 600 / points up to just short of 600, with one line segment for each point
        // after the first.
        const double x = 600.0 * double(i) / double(points);
        add(std::lround(x * 100), ' ');
        add(std::lround((400 + 250 * std::sin(x / 30) + (i % 2 ? 3 : -3)) * 100), ' ');
        piece += "l\n";
        // The text goes to the compressor in pieces of about 60000 bytes, so the uncompressed
        // contents never exist whole.
        if (piece.size() > 60000) {
            contents.Add(piece);
            piece.clear();
        }
    }
    contents.Add(piece);
    // The whole path is filled once at the end with f.
    return RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R >>",
                   StreamObject("/Filter /FlateDecode", contents.Finish("f\n"))});
}

std::string SharedNodesPdf(int levels)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    // Each Pages node names the next object twice as its kids, so levels nodes reach 2 to the
    // power levels pages while the file holds one Page object; for levels 3, objects 2 to 4 are
    // Pages with counts 8, 4 and 2, and object 5 is the page.
    for (int level = 0; level < levels; ++level) {
        const std::string next = std::to_string(level + 3) + " 0 R";
        // The count is shifted in 64 bits so that it stays correct for levels above 30.
        objects.push_back("<< /Type /Pages /Kids [" + next + " " + next + "] /Count " +
                          std::to_string(int64_t(1) << (levels - level)) + " >>");
    }
    // The one Page, at object levels + 2, is what the last Pages node's two kids refer to.
    objects.push_back("<< /Type /Page /MediaBox [0 0 100 100] >>");
    return RawPdf(objects);
}

} // namespace LirvoTest
