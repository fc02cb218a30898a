#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

class QIODevice;

namespace Lirvo {

// Writes a PDF of sheets, each showing at most one JPEG image, front to back onto a device: every
// image and sheet is written as it is added and only the offsets and the sheets' object numbers are
// kept, so memory does not grow with the images. The page tree, catalog and cross-reference table
// follow in End(); until then the file is not a PDF. After a failed write every call fails. Any
// one thread at a time.
class ImageSheetPdfWriter {
public:
    // An image written once and shown on any number of sheets; 0 is none.
    using ImageObject = int;

    // `sheetSize`: every sheet's size in points. `title` goes into the document's information.
    ImageSheetPdfWriter(QIODevice& device, QSizeF sheetSize, QString title);

    ImageSheetPdfWriter(const ImageSheetPdfWriter&) = delete;
    ImageSheetPdfWriter& operator=(const ImageSheetPdfWriter&) = delete;

    // Writes the file's header; false when it cannot be written.
    bool Begin();
    // Writes a baseline JPEG of `pixels` size, gray or RGB; 0 when it cannot be written.
    ImageObject AddJpegImage(std::span<const unsigned char> jpeg, QSize pixels, bool grayscale);
    // Adds a sheet showing `image` stretched onto `placement` (in points from the sheet's top left), or
    // an empty sheet for image 0.
    bool AddSheet(ImageObject image = 0, QRectF placement = {});
    // Writes the page tree, catalog, information and cross-reference table (a cross-reference stream
    // when the file has grown past what a table's offsets hold): the file is then complete.
    bool End();

private:
    bool EndWithTable();
    bool EndWithStream();
    int NewObject();
    bool Write(const QByteArray& bytes);
    bool Write(std::span<const unsigned char> bytes);

    QIODevice& device;
    QSizeF sheetSize;
    QString title;
    bool failed = false;
    int64_t written = 0;
    // The file offset of each object by number; object 0 is the free list's head.
    std::vector<int64_t> offsets{0};
    std::vector<int> sheets;
};

} // namespace Lirvo
