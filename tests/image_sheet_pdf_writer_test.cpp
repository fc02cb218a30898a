// The print spool's PDF of image sheets, read back with MuPDF: the file needs no repair, each sheet has
// the paper's size and shows its image where it was placed (measured from the top left), an image shown
// on several sheets is written once, gray images stay gray, the title reaches the document's
// information whatever it holds, a file too long for a cross-reference table's offsets is read without
// repair all the same, and a device that stops taking bytes fails the file.
#include "render/MuPdfBaseContext.h"
#include "render/PageRenderer.h"
#include "render/RenderGeometry.h"
#include "viewer/ImageSheetPdfWriter.h"

#include "support/WindowProbe.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/pdf.h>
}

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// US Letter in points: 8.5 × 11 inches at 72 points an inch.
constexpr QSizeF Letter{612, 792};

// Encodes in memory at quality 94 of 100; no file is written.
QByteArray Jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 94);
    return bytes;
}

// A view over the array's bytes that is valid only while the array lives. Bytes(Jpeg(...)) is used
// within one full expression, so the temporary outlives the call.
std::span<const unsigned char> Bytes(const QByteArray& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())};
}

QImage Filled(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// Whether the cross-reference table that startxref names points every object at its "n 0 obj": strict
// readers (and printers) trust the offsets, where MuPDF would quietly search the file.
bool OffsetsPointAtTheirObjects(const QByteArray& file)
{
    // The last startxref is the one a reader follows. The +10 skips "startxref\n", so for
    // "startxref\n4711\n%%EOF" the first line read is 4711.
    const qsizetype start = file.lastIndexOf("startxref\n");
    if (start < 0)
        return false;
    const qsizetype table = file.mid(start + 10).split('\n').value(0).toLongLong();
    if (!file.mid(table).startsWith("xref\n0 "))
        return false;
    const QList<QByteArray> header = file.mid(table).split('\n');
    // The second header line is "0 N", the single subsection from object 0, and count is N.
    const int count = header.value(1).split(' ').value(1).toInt();
    // Entries begin after "xref\n" and "0 N\n". For a table at 1000 with "0 7", that is 1000 + 4 +
    // 3 + 2 = 1009.
    const qsizetype entries = table + header.value(0).size() + header.value(1).size() + 2;
    // Entry 0 is the free head, so checking starts at 1. Each entry is 20 bytes (ten-digit offset,
    // space, five-digit generation, space, n, CR LF), so object k's entry starts at entries + 20k.
    for (int object = 1; object < count; ++object) {
        const QByteArray entry = file.mid(entries + 20 * object, 20);
        if (entry.size() != 20 || !entry.endsWith(" 00000 n\r\n"))
            return false;
        // The first ten characters are the offset, and the object must begin exactly there with "k
        // 0 obj\n".
        if (!file.mid(entry.left(10).toLongLong()).startsWith(QByteArray::number(object) + " 0 obj\n"))
            return false;
    }
    // A table that names no object besides 0 counts as a failure.
    return count > 1;
}

// A file that takes large writes as holes: a PDF of many gigabytes costs no disk space, and the bytes of
// its large images are never read.
class SparseFile : public QIODevice {
public:
    // 1 MiB. Writes this large become holes, while smaller ones, such as PDF syntax or the small
    // JPEGs, are written for real.
    static constexpr qint64 HoleFrom = 1 << 20;

    // If open fails, descriptor is -1 and the device stays closed, which the test checks with
    // isOpen.
    explicit SparseFile(const QString& path)
        : descriptor(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600))
    {
        if (descriptor >= 0)
            QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~SparseFile() override
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    // Sequential: the device only moves forward, with no seek or size of its own.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Write-only: readData refuses with -1.
    qint64 writeData(const char* data, qint64 length) override
    {
        if (length >= HoleFrom)
            return ::lseek(descriptor, length, SEEK_CUR) < 0 ? -1 : length;
        // Loops over short writes. A count of 0 is treated as failure, so the loop cannot spin
        // forever.
        for (qint64 done = 0; done < length;) {
            const ssize_t count = ::write(descriptor, data + done, size_t(length - done));
            if (count <= 0)
                return -1;
            done += count;
        }
        return length;
    }

private:
    int descriptor;
};

// Reserved memory that is never touched: the bytes of an image too large to hold, which SparseFile
// never reads.
class UntouchedBytes {
public:
    // PROT_READ with MAP_NORESERVE commits no memory, and no page is faulted in because SparseFile
    // never reads the bytes. On failure, memory is MAP_FAILED, which valid() reports.
    explicit UntouchedBytes(size_t size)
        : size(size), memory(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    ~UntouchedBytes()
    {
        if (memory != MAP_FAILED)
            ::munmap(memory, size);
    }
    bool valid() const { return memory != MAP_FAILED; }
    std::span<const unsigned char> bytes() const { return {static_cast<const unsigned char*>(memory), size}; }

private:
    size_t size;
    void* memory;
};

// Whether the cross-reference stream that startxref names points every object at its "n 0 obj", read
// from the file's tail and the offsets themselves.
bool StreamOffsetsPointAtTheirObjects(const QString& path)
{
    QFile file(path);
    // The tail holds "startxref\n<offset>\n%%EOF". A file shorter than 64 bytes fails the seek and
    // returns false.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(file.size() - 64))
        return false;
    const QByteArray tail = file.read(64);
    const qsizetype start = tail.lastIndexOf("startxref\n");
    if (start < 0)
        return false;
    const qint64 stream = tail.mid(start + 10).split('\n').value(0).toLongLong();
    if (!file.seek(stream))
        return false;
    const QByteArray head = file.read(4096);
    // /W [1 8 2] makes each entry 1 type byte, 8 offset bytes and 2 generation bytes, 11 in all.
    // The entries are read raw, straight after "stream\n", so the stream must be uncompressed.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d+) 0 obj\n<< /Type /XRef /Size (\\d+) /W \\[1 8 2\\].*/Length (\\d+) >>\nstream\n"))
            .match(QString::fromLatin1(head));
    if (!match.hasMatch())
        return false;
    const int count = match.captured(2).toInt();
    const QByteArray entries = head.mid(match.capturedLength(), 11 * count);
    // Fewer than 2 entries would name no object besides the free head.
    if (entries.size() != 11 * count || count < 2)
        return false;
    for (int object = 1; object < count; ++object) {
        const QByteArray entry = entries.mid(11 * object, 11);
        qint64 offset = 0;
        // Bytes 1 to 8 are the big-endian offset: 00 00 00 02 54 0B E4 00 gives 0x2540BE400 = 10
        // 000 000 000.
        for (int i = 1; i < 9; ++i)
            offset = (offset << 8) | uchar(entry[i]);
        // Every object must be type 1 (in use, not in an object stream) with generation 0 and
        // start with "k 0 obj\n" at its offset.
        if (entry[0] != 1 || entry[9] != 0 || entry[10] != 0 || !file.seek(offset)
            || !file.read(32).startsWith(QByteArray::number(object) + " 0 obj\n"))
            return false;
    }
    return true;
}

// A written file opened with MuPDF's PDF reader.
class WrittenPdf {
public:
    explicit WrittenPdf(const QString& path)
    {
        // If pdf_open_document throws, the catch leaves document null, which opened() reports.
        fz_try(mu.context()) document = pdf_open_document(mu.context(), QFile::encodeName(path).constData());
        fz_catch(mu.context()) document = nullptr;
    }
    ~WrittenPdf() { pdf_drop_document(mu.context(), document); }

    bool opened() const { return document != nullptr; }
    bool repaired() const { return pdf_was_repaired(mu.context(), document); }
    int pageCount() { return pdf_count_pages(mu.context(), document); }

    fz_rect bounds(int page)
    {
        fz_rect box = fz_empty_rect;
        // document->super is the pdf_document's base fz_document, which the fz_ calls take.
        fz_page* loaded = fz_load_page(mu.context(), &document->super, page);
        box = fz_bound_page(mu.context(), loaded);
        fz_drop_page(mu.context(), loaded);
        return box;
    }

    // Page `page` drawn at 72 dpi, one pixel a point.
    QImage sheet(int page)
    {
        const fz_rect box = bounds(page);
        return RenderPageToSoftwareBitmap(CloneContext(mu.context()), &document->super, page, box,
                                          FindFittingScaleLevel(box, 0, 1.0), 0);
    }

    // The object number of the image page `page` shows; 0 for none.
    int imageObject(int page)
    {
        pdf_obj* object = pdf_lookup_page_obj(mu.context(), document, page);
        // Each sheet names its image Im, so equal numbers on two sheets mean one shared image
        // object. A sheet without one yields 0.
        return pdf_to_num(mu.context(), pdf_dict_getp(mu.context(), object, "Resources/XObject/Im"));
    }

    QString info(const char* key)
    {
        // Zero-filled, so a key with no value reads back as an empty string.
        char text[256] = {};
        fz_lookup_metadata(mu.context(), &document->super, key, text, sizeof text);
        return QString::fromUtf8(text);
    }

private:
    MuPdfBaseContext mu;
    pdf_document* document = nullptr;
};

class ImageSheetPdfWriterTest : public ::testing::Test {
protected:
    // Each test gets a fresh QTemporaryDir through the fixture, so runs never see each other's
    // files.
    QString path() const { return folder.filePath(QStringLiteral("sheets.pdf")); }

    QTemporaryDir folder;
};

TEST_F(ImageSheetPdfWriterTest, SheetsShowTheirImagesWherePlacedAndAnImageOnSeveralSheetsIsWrittenOnce)
{
    // Placements in points, measured from the sheet's top left.
    const QRectF topLeft(100, 50, 200, 300), lower(306, 500, 200, 150);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ImageSheetPdfWriter pdf(file, Letter, QStringLiteral("Sheets"));
    ASSERT_TRUE(pdf.Begin());
    const ImageSheetPdfWriter::ImageObject red =
        pdf.AddJpegImage(Bytes(Jpeg(Filled({40, 60}, Qt::red))), {40, 60}, false);
    const ImageSheetPdfWriter::ImageObject gray =
        pdf.AddJpegImage(Bytes(Jpeg(Filled({20, 15}, QColor(80, 80, 80), QImage::Format_Grayscale8))), {20, 15}, true);
    ASSERT_NE(red, 0);
    ASSERT_NE(gray, 0);
    EXPECT_TRUE(pdf.AddSheet(red, topLeft));
    // With no arguments, AddSheet writes a blank sheet, which the check below expects to carry no
    // ink.
    EXPECT_TRUE(pdf.AddSheet());
    EXPECT_TRUE(pdf.AddSheet(gray, lower));
    EXPECT_TRUE(pdf.AddSheet(red, lower));
    ASSERT_TRUE(pdf.End());
    file.close();

    WrittenPdf written(path());
    ASSERT_TRUE(written.opened());
    EXPECT_FALSE(written.repaired()) << "the cross-reference table points at every object";
    ASSERT_EQ(written.pageCount(), 4);
    struct Expected {
        QRectF placement;
        QColor colour;
    };
    // The empty placement marks the blank second sheet.
    const Expected expected[] = {{topLeft, Qt::red}, {{}, {}}, {lower, QColor(80, 80, 80)}, {lower, Qt::red}};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        const fz_rect box = written.bounds(page);
        EXPECT_EQ(QSizeF(box.x1 - box.x0, box.y1 - box.y0), Letter);
        const QImage sheet = written.sheet(page);
        const QRect inked = InkedRect(sheet);
        if (expected[page].placement.isEmpty()) {
            EXPECT_TRUE(inked.isEmpty());
            continue;
        }
        const QRectF want = expected[page].placement;
        // Rendered at one pixel a point, so ink within a pixel of the placement is correct.
        EXPECT_NEAR(inked.x(), want.x(), 1);
        EXPECT_NEAR(inked.y(), want.y(), 1);
        EXPECT_NEAR(inked.width(), want.width(), 1);
        EXPECT_NEAR(inked.height(), want.height(), 1);
        EXPECT_TRUE(SameColour(sheet.pixelColor(inked.center()), expected[page].colour, 12))
            << qPrintable(sheet.pixelColor(inked.center()).name());
    }
    // Sheets 0 and 3 share red's object, sheet 2 has gray's, and the blank sheet has none.
    EXPECT_EQ(written.imageObject(0), written.imageObject(3));
    EXPECT_NE(written.imageObject(0), written.imageObject(2));
    EXPECT_EQ(written.imageObject(1), 0);
    EXPECT_FALSE(written.repaired());
    QFile back(path());
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_TRUE(OffsetsPointAtTheirObjects(back.readAll()));
}

TEST_F(ImageSheetPdfWriterTest, TheTitleIsKeptWhateverItHolds)
{
    // The second title holds PDF string syntax (an unbalanced parenthesis, a backslash, angle
    // brackets, a percent sign), and the third holds characters beyond Latin-1, including one
    // outside the Basic Multilingual Plane.
    const QString titles[] = {QStringLiteral("Report.pdf"), QStringLiteral("a) /Title (b\\ <c> %d"),
                              QStringLiteral("Prüfung – 日本語 😀")};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ImageSheetPdfWriter pdf(file, Letter, title);
        // && stops at the first step that fails.
        ASSERT_TRUE(pdf.Begin() && pdf.AddSheet() && pdf.End());
        file.close();
        WrittenPdf written(path());
        ASSERT_TRUE(written.opened());
        EXPECT_FALSE(written.repaired());
        EXPECT_EQ(written.info(FZ_META_INFO_TITLE), title);
        EXPECT_EQ(written.info(FZ_META_INFO_CREATOR), QStringLiteral("Lirvo"));
    }
}

TEST_F(ImageSheetPdfWriterTest, AFileBeyondTenDigitsOfOffsetsIsStillReadWithoutRepair)
{
    // Nine images of 1.2 GB put the last image and sheet past offset 10^10, which a classic table's
    // ten digits cannot hold.
    const UntouchedBytes huge(1200u << 20);
    ASSERT_TRUE(huge.valid());
    SparseFile file(path());
    ASSERT_TRUE(file.isOpen());
    ImageSheetPdfWriter pdf(file, Letter, QStringLiteral("Long job"));
    ASSERT_TRUE(pdf.Begin());
    const QRectF placement(100, 50, 200, 300);
    const ImageSheetPdfWriter::ImageObject first = pdf.AddJpegImage(Bytes(Jpeg(Filled({40, 60}, Qt::red))), {40, 60}, false);
    ASSERT_TRUE(pdf.AddSheet(first, placement));
    // Each huge image reaches SparseFile as a write it turns into a hole.
    for (int i = 0; i < 9; ++i)
        ASSERT_NE(pdf.AddJpegImage(huge.bytes(), {8, 8}, false), 0);
    const ImageSheetPdfWriter::ImageObject last = pdf.AddJpegImage(Bytes(Jpeg(Filled({40, 60}, Qt::blue))), {40, 60}, false);
    ASSERT_TRUE(pdf.AddSheet(last, placement));
    ASSERT_TRUE(pdf.End());
    file.close();
    // A size over 10^10 shows that the offsets really needed more than ten digits.
    ASSERT_GT(QFileInfo(path()).size(), 10000000000LL);

    EXPECT_TRUE(StreamOffsetsPointAtTheirObjects(path()));
    WrittenPdf written(path());
    ASSERT_TRUE(written.opened());
    EXPECT_FALSE(written.repaired()) << "every offset is found where the file says";
    ASSERT_EQ(written.pageCount(), 2);
    const QColor colours[] = {Qt::red, Qt::blue};
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        const QImage sheet = written.sheet(page);
        const QRect inked = InkedRect(sheet);
        EXPECT_NEAR(inked.width(), placement.width(), 1);
        EXPECT_TRUE(SameColour(sheet.pixelColor(inked.center()), colours[page], 12));
    }
    EXPECT_EQ(written.info(FZ_META_INFO_TITLE), QStringLiteral("Long job"));
}

TEST_F(ImageSheetPdfWriterTest, ADeviceThatStopsTakingBytesFailsEveryLaterStepAndTheEnd)
{
    // /dev/full refuses every write for lack of space. Unbuffered, so the refusal shows at the
    // first write.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        GTEST_SKIP() << "no /dev/full here";
    ImageSheetPdfWriter pdf(full, Letter, QStringLiteral("Lost"));
    // Begin fails, and every later step fails too; an image object of 0 reports a failed image.
    EXPECT_FALSE(pdf.Begin());
    EXPECT_EQ(pdf.AddJpegImage(Bytes(Jpeg(Filled({8, 8}, Qt::blue))), {8, 8}, false), 0);
    EXPECT_FALSE(pdf.AddSheet());
    EXPECT_FALSE(pdf.End());

    // A device that fails part-way, after the header was taken.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ImageSheetPdfWriter late(buffer, Letter, QStringLiteral("Lost"));
    ASSERT_TRUE(late.Begin());
    // Closing the buffer makes the next write fail after the header was taken.
    buffer.close();
    EXPECT_FALSE(late.AddSheet());
    // Reopened so that End could write again, yet it still fails because a sheet was lost.
    ASSERT_TRUE(buffer.open(QIODevice::Append));
    EXPECT_FALSE(late.End()) << "a file with a lost sheet is never completed";
}

} // namespace
