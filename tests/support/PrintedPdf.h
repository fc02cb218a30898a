#pragma once

// Reading back what a print job wrote: its sheets as images, and the page image each sheet carries.

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace LirvoTest {

// One image per sheet of the PDF at `path`, rendered at 36 dpi; none when it cannot be read.
std::vector<QImage> PrintedSheets(const QString& path);

// The colour at the centre of each sheet of the PDF at `path`.
std::vector<QColor> SheetCentres(const QString& path);

// What a sheet shows: the object number of its page image (0: none), the image's size in pixels and its
// resolution on the sheet, in pixels per inch across.
struct SheetImage {
    int object = 0;
    QSize pixels;
    double pixelsPerInch = 0;
};

std::vector<SheetImage> SheetImages(const QString& path);

} // namespace LirvoTest
