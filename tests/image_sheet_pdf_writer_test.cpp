// The print spool's PDF of image sheets, read back with MuPDF: the file needs no repair, each sheet has
// the paper's size and shows its image where it was placed (measured from the top left), an image shown
// on several sheets is written once, gray images stay gray, the title reaches the document's
// information whatever it holds, and a device that stops taking bytes fails the file.
#include "render/MuPdfBaseContext.h"
#include "render/PageRenderer.h"
#include "render/RenderGeometry.h"
#include "viewer/ImageSheetPdfWriter.h"

#include "support/WindowProbe.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/pdf.h>
}

using namespace Lirvo;
using namespace LirvoTest;

namespace {

constexpr QSizeF Letter{612, 792};

QByteArray Jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 94);
    return bytes;
}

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
    const qsizetype start = file.lastIndexOf("startxref\n");
    if (start < 0)
        return false;
    const qsizetype table = file.mid(start + 10).split('\n').value(0).toLongLong();
    if (!file.mid(table).startsWith("xref\n0 "))
        return false;
    const QList<QByteArray> header = file.mid(table).split('\n');
    const int count = header.value(1).split(' ').value(1).toInt();
    const qsizetype entries = table + header.value(0).size() + header.value(1).size() + 2;
    for (int object = 1; object < count; ++object) {
        const QByteArray entry = file.mid(entries + 20 * object, 20);
        if (entry.size() != 20 || !entry.endsWith(" 00000 n\r\n"))
            return false;
        if (!file.mid(entry.left(10).toLongLong()).startsWith(QByteArray::number(object) + " 0 obj\n"))
            return false;
    }
    return count > 1;
}

// A written file opened with MuPDF's PDF reader.
class WrittenPdf {
public:
    explicit WrittenPdf(const QString& path)
    {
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
        return pdf_to_num(mu.context(), pdf_dict_getp(mu.context(), object, "Resources/XObject/Im"));
    }

    QString info(const char* key)
    {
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
    QString path() const { return folder.filePath(QStringLiteral("sheets.pdf")); }

    QTemporaryDir folder;
};

TEST_F(ImageSheetPdfWriterTest, SheetsShowTheirImagesWherePlacedAndAnImageOnSeveralSheetsIsWrittenOnce)
{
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
        EXPECT_NEAR(inked.x(), want.x(), 1);
        EXPECT_NEAR(inked.y(), want.y(), 1);
        EXPECT_NEAR(inked.width(), want.width(), 1);
        EXPECT_NEAR(inked.height(), want.height(), 1);
        EXPECT_TRUE(SameColour(sheet.pixelColor(inked.center()), expected[page].colour, 12))
            << qPrintable(sheet.pixelColor(inked.center()).name());
    }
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
    const QString titles[] = {QStringLiteral("Report.pdf"), QStringLiteral("a) /Title (b\\ <c> %d"),
                              QStringLiteral("Prüfung – 日本語 😀")};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ImageSheetPdfWriter pdf(file, Letter, title);
        ASSERT_TRUE(pdf.Begin() && pdf.AddSheet() && pdf.End());
        file.close();
        WrittenPdf written(path());
        ASSERT_TRUE(written.opened());
        EXPECT_FALSE(written.repaired());
        EXPECT_EQ(written.info(FZ_META_INFO_TITLE), title);
        EXPECT_EQ(written.info(FZ_META_INFO_CREATOR), QStringLiteral("Lirvo"));
    }
}

TEST_F(ImageSheetPdfWriterTest, ADeviceThatStopsTakingBytesFailsEveryLaterStepAndTheEnd)
{
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        GTEST_SKIP() << "no /dev/full here";
    ImageSheetPdfWriter pdf(full, Letter, QStringLiteral("Lost"));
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
    buffer.close();
    EXPECT_FALSE(late.AddSheet());
    ASSERT_TRUE(buffer.open(QIODevice::Append));
    EXPECT_FALSE(late.End()) << "a file with a lost sheet is never completed";
}

} // namespace
