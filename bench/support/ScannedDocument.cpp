/*
 * Builds a PDF of synthetic scanned pages in memory and writes it from a forked child. ScannedPage
 * draws a noisy page with rows of strokes from a seeded generator. Jpeg encodes it in the style's
 * quality and scan mode. WriteScannedPages wraps each JPEG as an image drawn over a whole A4 page
 * and writes the file through RawPdf. WriteScannedDocument runs that in the child and reports its
 * exit code.
 */
#include "ScannedDocument.h"

#include "tests/support/PdfFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace LirvoBench {

namespace {

using LirvoTest::RawPdf;
using LirvoTest::StreamObject;

constexpr int ScanWidth = 2480, ScanHeight = 3508; // A4 at 300 dpi
constexpr int PageWidthPt = 595, PageHeightPt = 842;

// A scan of a page of text: paper a little grey with noise in every pixel, and lines of dark strokes
// of varying length. `seed` makes each page's noise its own.
QImage ScannedPage(uint32_t seed)
{
    QImage scan(ScanWidth, ScanHeight, QImage::Format_RGB32);
    // The +1 keeps page 0 from seeding the shift-and-xor generator with 0, where it would stay 0.
    uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int y = 0; y < ScanHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(scan.scanLine(y));
        // Lines of text 50 pixels apart, 30 high, inside 200-pixel margins.
        const bool textRow = y > 200 && y < ScanHeight - 200 && (y % 50) < 30;
        int strokeLeft = 0;
        bool dark = false;
        for (int x = 0; x < ScanWidth; ++x) {
            if (textRow && x > 200 && x < ScanWidth - 200 && --strokeLeft <= 0) {
                dark = !dark;
                // Dark strokes last 3 to 11 pixels and light gaps 3 to 16. strokeLeft counts down
                // only inside the margins and starts at 0, so x 201 begins a dark stroke.
                strokeLeft = int(next() % (dark ? 9 : 14)) + 3;
            }
            const int base = textRow && x > 200 && x < ScanWidth - 200 && dark ? 40 : 232;
            // Every pixel gets noise of -8 to +8: paper 224 to 240, ink 32 to 48, with equal red,
            // green and blue in opaque RGB32.
            const int grey = base + int(next() % 17) - 8;
            row[x] = 0xff000000u | uint32_t(grey) << 16 | uint32_t(grey) << 8 | uint32_t(grey);
        }
    }
    return scan;
}

std::string Jpeg(const QImage& scan, const ScanStyle& style)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(style.quality);
    writer.setProgressiveScanWrite(style.progressive);
    if (!writer.write(scan))
        return {};
    return buffer.data().toStdString();
}

bool WriteScannedPages(const QString& path, int pages, const ScanStyle& style)
{
    // Objects: 1 catalog, 2 page tree, then for each page its page, image and contents.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}};
    std::string kids;
    const std::string contents = "q " + std::to_string(PageWidthPt) + " 0 0 " + std::to_string(PageHeightPt)
        + " 0 0 cm /Scan Do Q";
    for (int page = 0; page < pages; ++page) {
        // Object numbers start at 1. Page 0 finds two objects, so its page is object 3, its image
        // 4 and its contents 5; page 1 gets 6, 7 and 8.
        const int first = int(objects.size()) + 1;
        kids += std::to_string(first) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(PageWidthPt) + " "
                          + std::to_string(PageHeightPt) + "]" + (style.sideways ? " /Rotate 90" : "")
                          + " /Resources << /XObject << /Scan " + std::to_string(first + 1)
                          + " 0 R >> >> /Contents " + std::to_string(first + 2) + " 0 R >>");
        // The scan is a temporary, so only one page image is held at a time, while every JPEG
        // stays in objects until RawPdf.
        const std::string jpeg = Jpeg(ScannedPage(uint32_t(page)), style);
        if (jpeg.empty())
            return false;
        objects.push_back(StreamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(ScanWidth)
                                           + " /Height " + std::to_string(ScanHeight)
                                           + " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
                                       jpeg));
        objects.push_back(StreamObject("", contents));
    }
    // The empty slot held object number 2 for the page tree while the pages were numbered after
    // it.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";

    const std::string pdf = RawPdf(objects);

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf.data(), qint64(pdf.size())) == qint64(pdf.size())
        && file.flush();
}

} // namespace

bool WriteScannedDocument(const QString& path, int pages, const ScanStyle& style)
{
    const pid_t child = fork();
    // The child leaves through _exit, which skips exit handlers and static destructors. It exits
    // with 0 only when the file was written.
    if (child == 0)
        _exit(WriteScannedPages(path, pages, style) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace LirvoBench
