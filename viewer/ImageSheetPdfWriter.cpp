#include "viewer/ImageSheetPdfWriter.h"

#include <QIODevice>

#include <cstdio>

namespace Lirvo {

namespace {

// Objects whose numbers the sheets refer to before they are written at the end.
constexpr int CatalogObject = 1;
constexpr int PageTreeObject = 2;
constexpr int InformationObject = 3;
constexpr int FirstFreeObject = 4;
// The largest offset a classic cross-reference entry holds: ten decimal digits.
constexpr int64_t MaxTableOffset = 9999999999;

// A number in a content stream or dictionary: fixed point, never in the locale's form or an exponent.
QByteArray Number(double value)
{
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

// "n 0 obj" and its line break, which begin object n.
QByteArray Opening(int object)
{
    return QByteArray::number(object) + " 0 obj\n";
}

QByteArray Reference(int object)
{
    return QByteArray::number(object) + " 0 R";
}

// A text string as UTF-16BE with its byte order mark, in hex: any title is written as it is, and
// nothing in it can end the string early.
QByteArray TextString(const QString& text)
{
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return '<' + utf16.toHex() + '>';
}

} // namespace

ImageSheetPdfWriter::ImageSheetPdfWriter(QIODevice& device, QSizeF sheetSize, QString title)
    : device(device), sheetSize(sheetSize), title(std::move(title)), offsets(FirstFreeObject, 0)
{
}

bool ImageSheetPdfWriter::Begin()
{
    // The comment's bytes above 127 tell transfer programs that the file is binary.
    return Write(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
}

ImageSheetPdfWriter::ImageObject ImageSheetPdfWriter::AddJpegImage(std::span<const unsigned char> jpeg, QSize pixels,
                                                                   bool grayscale)
{
    if (jpeg.empty() || pixels.isEmpty())
        return 0;
    const int object = NewObject();
    const bool ok = Write(Opening(object) + "<< /Type /XObject /Subtype /Image /Width "
                          + QByteArray::number(pixels.width()) + " /Height " + QByteArray::number(pixels.height())
                          + (grayscale ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB")
                          + " /BitsPerComponent 8 /Filter /DCTDecode /Length "
                          + QByteArray::number(qsizetype(jpeg.size())) + " >>\nstream\n")
        && Write(jpeg) && Write(QByteArray("\nendstream\nendobj\n"));
    return ok ? object : 0;
}

bool ImageSheetPdfWriter::AddSheet(ImageObject image, QRectF placement)
{
    QByteArray resources = "<< >>";
    QByteArray contents;
    if (image != 0 && !placement.isEmpty()) {
        // PDF's y axis runs up from the sheet's bottom.
        const QByteArray drawing = "q " + Number(placement.width()) + " 0 0 " + Number(placement.height()) + ' '
            + Number(placement.x()) + ' ' + Number(sheetSize.height() - placement.bottom()) + " cm /Im Do Q\n";
        const int stream = NewObject();
        if (!Write(Opening(stream) + "<< /Length " + QByteArray::number(drawing.size())
                   + " >>\nstream\n" + drawing + "endstream\nendobj\n"))
            return false;
        resources = "<< /XObject << /Im " + Reference(image) + " >> >>";
        contents = " /Contents " + Reference(stream);
    }
    const int page = NewObject();
    if (!Write(Opening(page) + "<< /Type /Page /Parent " + Reference(PageTreeObject)
               + " /MediaBox [0 0 " + Number(sheetSize.width()) + ' ' + Number(sheetSize.height())
               + "] /Resources " + resources + contents + " >>\nendobj\n"))
        return false;
    sheets.push_back(page);
    return true;
}

bool ImageSheetPdfWriter::End()
{
    QByteArray kids;
    for (const int sheet : sheets)
        kids += Reference(sheet) + ' ';
    offsets[PageTreeObject] = written;
    if (!Write(Opening(PageTreeObject) + "<< /Type /Pages /Count " + QByteArray::number(qsizetype(sheets.size()))
               + " /Kids [" + kids + "] >>\nendobj\n"))
        return false;
    // A classic cross-reference table gives each offset ten digits: past 9.3 GiB the offsets go into a
    // cross-reference stream instead, which needs PDF 1.5, stated in the catalog. Every offset but the
    // information's is below it.
    const QByteArray catalogStart = Opening(CatalogObject) + "<< /Type /Catalog /Pages " + Reference(PageTreeObject);
    const QByteArray catalogEnd = " >>\nendobj\n";
    const bool offsetsFitTable = written + catalogStart.size() + catalogEnd.size() <= MaxTableOffset;
    offsets[CatalogObject] = written;
    if (!Write(catalogStart + (offsetsFitTable ? "" : " /Version /1.5") + catalogEnd))
        return false;
    offsets[InformationObject] = written;
    if (!Write(Opening(InformationObject) + "<< /Title " + TextString(title) + " /Creator (Lirvo) >>\nendobj\n"))
        return false;
    return offsetsFitTable ? EndWithTable() : EndWithStream();
}

bool ImageSheetPdfWriter::EndWithTable()
{
    const int64_t table = written;
    QByteArray xref = "xref\n0 " + QByteArray::number(qsizetype(offsets.size())) + "\n0000000000 65535 f\r\n";
    for (size_t object = 1; object < offsets.size(); ++object) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", static_cast<long long>(offsets[object]));
        xref += entry;
    }
    return Write(xref + "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size())) + " /Root "
                 + Reference(CatalogObject) + " /Info " + Reference(InformationObject) + " >>\nstartxref\n"
                 + QByteArray::number(table) + "\n%%EOF\n");
}

bool ImageSheetPdfWriter::EndWithStream()
{
    // Entries of 1 + 8 + 2 bytes: type, offset (or the next free object) and generation, big-endian.
    const int stream = NewObject();
    const auto field = [](QByteArray& entries, uint64_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            entries += char((value >> shift) & 0xFF);
    };
    QByteArray entries;
    field(entries, 0, 1);
    field(entries, 0, 8);
    field(entries, 0xFFFF, 2);
    for (size_t object = 1; object < offsets.size(); ++object) {
        field(entries, 1, 1);
        field(entries, uint64_t(offsets[object]), 8);
        field(entries, 0, 2);
    }
    return Write(Opening(stream) + "<< /Type /XRef /Size " + QByteArray::number(qsizetype(offsets.size()))
                 + " /W [1 8 2] /Root " + Reference(CatalogObject) + " /Info " + Reference(InformationObject)
                 + " /Length " + QByteArray::number(entries.size()) + " >>\nstream\n")
        && Write(entries)
        && Write("\nendstream\nendobj\nstartxref\n" + QByteArray::number(offsets[size_t(stream)]) + "\n%%EOF\n");
}

int ImageSheetPdfWriter::NewObject()
{
    offsets.push_back(written);
    return int(offsets.size() - 1);
}

bool ImageSheetPdfWriter::Write(const QByteArray& bytes)
{
    return Write(std::span(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())));
}

bool ImageSheetPdfWriter::Write(std::span<const unsigned char> bytes)
{
    if (failed)
        return false;
    // A short write (the disk filled part-way) is retried for the rest, which then fails with the
    // system's reason on the device.
    while (!bytes.empty()) {
        const qint64 count = device.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        if (count <= 0) {
            failed = true;
            return false;
        }
        written += count;
        bytes = bytes.subspan(size_t(count));
    }
    return true;
}

} // namespace Lirvo
