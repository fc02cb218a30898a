#pragma once

#include "viewer/ImageSheetPdfWriter.h"
#include "viewer/PrinterChoices.h"

#include <QPrinter>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

class QFileDevice;

namespace Lirvo {

// Where a print job's sheets go until the job is complete: a PDF of page images written beside the
// chosen output file, or a temporary PDF for a printer. Qt's PDF and CUPS engines ignore an abort and
// write or send whatever was painted when their painter ends, so the job never paints on the printer
// itself: nothing reaches the output file or the printer before End(). A spool destroyed before that (a
// cancelled job, a window torn down mid-job) deletes what it wrote and leaves an existing output file as
// it was. The sheets take the printer's paper and its margins. UI thread.
class PrintSpool {
public:
    using PageImage = ImageSheetPdfWriter::ImageObject;

    // Takes the printer's destination (its PDF file, or the printer), paper and title, and the job
    // options that go to a printer with the job.
    PrintSpool(const QPrinter& printer, std::vector<PrinterJobOption> jobOptions);
    ~PrintSpool();

    PrintSpool(const PrintSpool&) = delete;
    PrintSpool& operator=(const PrintSpool&) = delete;

    // Opens the spool; false when it cannot be written.
    bool Begin();
    // Writes a page's image (a baseline JPEG of `pixels` size) once, for the sheets that show it; 0 when
    // it cannot be written.
    PageImage AddPageImage(std::span<const unsigned char> jpeg, QSize pixels, bool grayscale);
    // Adds a sheet showing `image` of `pixels` size fitted into the printable area and centred there, or
    // an empty sheet for image 0; false when it cannot be written.
    bool AddSheet(PageImage image = 0, QSize pixels = {});
    bool goesToPrinter() const { return !printerName.isEmpty(); }

    // Ends the sheets. A file spool is renamed onto the output file here; a printer spool is then
    // complete, for SendToPrinter with PrinterArguments(). False when the file could not be written.
    bool End();
    // Why the spool could not be written, in the system's words ("No space left on device").
    QString errorString() const;
    // The arguments of `lp` that hand the complete spool to the printer with the printer's options:
    // the dialog's job options, then paper, sides and copies as the job laid the sheets out.
    QStringList PrinterArguments() const;

private:
    QString printerName;
    QString outputFile;
    QString title;
    int copies;
    bool collate;
    QPrinter::DuplexMode duplex;
    QPageLayout layout;
    std::vector<PrinterJobOption> jobOptions;

    std::unique_ptr<QFileDevice> file;
    std::unique_ptr<ImageSheetPdfWriter> pdf;
};

// How handing a job to the print spooler ended: `delivered`, or why not, in words for the user.
struct PrinterHandOff {
    bool delivered = false;
    QString reason;
};

// Hands a complete PDF to the system's print spooler (`lp` with `arguments`). Any thread: it waits
// for the spooler's answer.
PrinterHandOff SendToPrinter(const QStringList& arguments);

} // namespace Lirvo
