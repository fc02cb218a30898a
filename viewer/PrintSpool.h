#pragma once

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

class QFileDevice;

namespace Lirvo {

// Where a print job's sheets go until the job is complete: a PDF written beside the chosen output file,
// or a temporary PDF for a printer. Qt's PDF and CUPS engines ignore an abort and write or send
// whatever was painted when their painter ends, so the job never paints on the printer itself: nothing
// reaches the output file or the printer before End(). A spool destroyed before that (a cancelled job,
// a window torn down mid-job) deletes what it wrote and leaves an existing output file as it was.
// UI thread.
class PrintSpool {
public:
    // Takes the printer's destination (its PDF file, or the printer), paper, resolution and title.
    explicit PrintSpool(const QPrinter& printer);
    ~PrintSpool();

    PrintSpool(const PrintSpool&) = delete;
    PrintSpool& operator=(const PrintSpool&) = delete;

    // Opens the spool with its first sheet; false when it cannot be written.
    bool Begin();
    bool NewSheet();
    QPainter& painter() { return sheetPainter; }
    // The printable area of a sheet, in the painter's coordinates.
    QRectF printableArea() const;
    bool goesToPrinter() const { return !printerName.isEmpty(); }

    // Ends the sheets. A file spool is renamed onto the output file here; a printer spool is then
    // complete, for SendToPrinter with PrinterArguments(). False when the file could not be written.
    bool End();
    // The arguments of `lp` that hand the complete spool to the printer with the printer's options.
    QStringList PrinterArguments() const;

private:
    QString printerName;
    QString outputFile;
    QString title;
    int copies;
    bool collate;
    QPrinter::DuplexMode duplex;
    QPageLayout layout;
    int resolution;

    // Declared in this order so that teardown ends the painter before the file it writes goes.
    std::unique_ptr<QFileDevice> file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter sheetPainter;
};

// Hands a complete PDF to the system's print spooler (`lp` with `arguments`); false when it cannot.
// Any thread: it waits for the spooler's answer.
bool SendToPrinter(const QStringList& arguments);

} // namespace Lirvo
