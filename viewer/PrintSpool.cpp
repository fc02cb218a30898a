#include "viewer/PrintSpool.h"

#include "viewer/PrintLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

namespace Lirvo {

namespace {

// The spooler may be slow to take a large job; one that does not answer at all is a failed job.
constexpr int SpoolerWaitMs = 120000;

QString SidesOption(QPrinter::DuplexMode duplex, QPageLayout::Orientation orientation)
{
    switch (duplex) {
    case QPrinter::DuplexNone:
        return QStringLiteral("sides=one-sided");
    case QPrinter::DuplexLongSide:
        return QStringLiteral("sides=two-sided-long-edge");
    case QPrinter::DuplexShortSide:
        return QStringLiteral("sides=two-sided-short-edge");
    case QPrinter::DuplexAuto:
        break;
    }
    // Turned along the binding edge as a person holds the sheets.
    return orientation == QPageLayout::Portrait ? QStringLiteral("sides=two-sided-long-edge")
                                                : QStringLiteral("sides=two-sided-short-edge");
}

// lp says why on its error output, each line after the path it was started by and often "Error - ", as
// "/usr/bin/lp: Error - The printer or class does not exist.": the reason alone, without its closing
// stop, which the sentence it goes into has.
QString SpoolerReason(const QString& errorOutput)
{
    static const QRegularExpression programPrefix(QStringLiteral("^\\S*lp: (Error - )?"));
    QStringList lines;
    for (QString line : errorOutput.split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed().remove(programPrefix);
        if (!line.isEmpty())
            lines << line;
    }
    QString reason = lines.join(u' ');
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

} // namespace

PrintSpool::PrintSpool(const QPrinter& printer, std::vector<PrinterJobOption> jobOptions)
    : printerName(printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString()),
      outputFile(printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString()),
      title(printer.docName()),
      copies(printer.copyCount()), collate(printer.collateCopies()), duplex(printer.duplex()),
      layout(printer.pageLayout()), jobOptions(std::move(jobOptions))
{
}

PrintSpool::~PrintSpool() = default;

bool PrintSpool::Begin()
{
    if (goesToPrinter()) {
        file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("lirvo-print-XXXXXX.pdf")));
    } else {
        if (outputFile.isEmpty())
            return false;
        // Written beside the output file and renamed onto it once complete.
        file = std::make_unique<QSaveFile>(outputFile);
    }
    if (!file->open(QIODevice::WriteOnly))
        return false;
    pdf = std::make_unique<ImageSheetPdfWriter>(*file, layout.fullRect(QPageLayout::Point).size(), title);
    return pdf->Begin();
}

PrintSpool::PageImage PrintSpool::AddPageImage(std::span<const unsigned char> jpeg, QSize pixels, bool grayscale)
{
    return pdf->AddJpegImage(jpeg, pixels, grayscale);
}

bool PrintSpool::AddSheet(PageImage image, QSize pixels)
{
    return pdf->AddSheet(image, FitCentered(pixels, layout.paintRect(QPageLayout::Point)));
}

bool PrintSpool::End()
{
    if (!pdf->End())
        return false;
    return goesToPrinter() ? file->flush() : static_cast<QSaveFile&>(*file).commit();
}

QString PrintSpool::errorString() const
{
    if (!file)
        return QCoreApplication::translate("PrintSpool", "no output file was chosen");
    return file->errorString();
}

QStringList PrintSpool::PrinterArguments() const
{
    QStringList arguments{QStringLiteral("-d"), printerName, QStringLiteral("-t"), title};
    // First, so that where the dialog set paper or sides as well, the job's own layout wins.
    for (const PrinterJobOption& option : jobOptions)
        if (const QString argument = LpOptionArgument(option); !argument.isEmpty())
            arguments << QStringLiteral("-o") << argument;
    // The printer makes the copies: the job painted each sheet once.
    if (copies > 1)
        arguments << QStringLiteral("-n") << QString::number(copies) << QStringLiteral("-o")
                  << (collate ? QStringLiteral("collate=true") : QStringLiteral("collate=false"));
    arguments << QStringLiteral("-o") << QStringLiteral("media=") + layout.pageSize().key() << QStringLiteral("-o")
              << SidesOption(duplex, layout.orientation()) << QStringLiteral("--") << file->fileName();
    return arguments;
}

PrinterHandOff SendToPrinter(const QStringList& arguments)
{
    QProcess spooler;
    spooler.start(QStringLiteral("lp"), arguments);
    if (!spooler.waitForStarted())
        return {false, QCoreApplication::translate("PrintSpool", "the lp command, which hands jobs to the printer, "
                                                                  "is not installed (package cups-client)")};
    if (!spooler.waitForFinished(SpoolerWaitMs)) {
        spooler.kill();
        spooler.waitForFinished();
        return {false, QCoreApplication::translate("PrintSpool", "the print system did not answer within two minutes")};
    }
    if (spooler.exitStatus() == QProcess::NormalExit && spooler.exitCode() == 0)
        return {true, {}};
    QString reason = SpoolerReason(QString::fromLocal8Bit(spooler.readAllStandardError()));
    if (reason.isEmpty())
        reason = spooler.exitStatus() == QProcess::NormalExit
            ? QCoreApplication::translate("PrintSpool", "lp ended with code %1").arg(spooler.exitCode())
            : QCoreApplication::translate("PrintSpool", "lp stopped unexpectedly");
    return {false, reason};
}

} // namespace Lirvo
