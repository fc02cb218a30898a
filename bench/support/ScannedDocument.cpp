#include "ScannedDocument.h"

#include "viewer/JpegEncoder.h"

#include <QFile>
#include <QImage>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace LirvoBench {

namespace {

constexpr int ScanWidth = 2480, ScanHeight = 3508; // A4 at 300 dpi
constexpr int PageWidthPt = 595, PageHeightPt = 842;

// A scan of a page of text: paper a little grey with noise in every pixel, and lines of dark strokes
// of varying length. `seed` makes each page's noise its own.
QImage ScannedPage(uint32_t seed)
{
    QImage scan(ScanWidth, ScanHeight, QImage::Format_RGB32);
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
                strokeLeft = int(next() % (dark ? 9 : 14)) + 3;
            }
            const int base = textRow && x > 200 && x < ScanWidth - 200 && dark ? 40 : 232;
            const int grey = base + int(next() % 17) - 8;
            row[x] = 0xff000000u | uint32_t(grey) << 16 | uint32_t(grey) << 8 | uint32_t(grey);
        }
    }
    return scan;
}

std::string Stream(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

bool WriteScannedPages(const QString& path, int pages)
{
    // Objects: 1 catalog, 2 page tree, then for each page its page, image and contents.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}};
    std::string kids;
    Lirvo::JpegEncoder encoder(90);
    const std::string contents = "q " + std::to_string(PageWidthPt) + " 0 0 " + std::to_string(PageHeightPt)
        + " 0 0 cm /Scan Do Q";
    for (int page = 0; page < pages; ++page) {
        const int first = int(objects.size()) + 1;
        kids += std::to_string(first) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(PageWidthPt) + " "
                          + std::to_string(PageHeightPt) + "] /Rotate 90 /Resources << /XObject << /Scan "
                          + std::to_string(first + 1) + " 0 R >> >> /Contents " + std::to_string(first + 2)
                          + " 0 R >>");
        const std::span<const unsigned char> jpeg = encoder.Encode(ScannedPage(uint32_t(page)), false);
        if (jpeg.empty())
            return false;
        objects.push_back(Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(ScanWidth) + " /Height "
                                     + std::to_string(ScanHeight)
                                     + " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
                                 std::string(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())));
        objects.push_back(Stream("", contents));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";

    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf.data(), qint64(pdf.size())) == qint64(pdf.size())
        && file.flush();
}

} // namespace

bool WriteScannedDocument(const QString& path, int pages)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(WriteScannedPages(path, pages) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace LirvoBench
