#pragma once

#include "viewer/PrintLayout.h"

#include <QPrinter>
#include <QString>

#include <utility>
#include <vector>

namespace Lirvo {

// A job option of the print system (CUPS), as `lp -o name=value` takes it.
using PrinterJobOption = std::pair<QString, QString>;

// What the system's print dialog chose on a printer for a job: the pages and their order, which the job
// applies itself so that a file and a printer get the same sheets, and every other job option the
// dialog set for a printer queue (pages per sheet, banners, priority, options of the printer's driver),
// in the order set, which only the print system can apply.
struct PrinterChoices {
    PageChoice pages;
    std::vector<PrinterJobOption> jobOptions;
};

PrinterChoices ReadPrinterChoices(const QPrinter& printer);

// Whether a job prints on both sides of the paper: only a printer set to do so does. A PDF file's pages
// are plain pages, whatever two-sided mode is left on the printer from a printer chosen before the file.
bool PrintsOnBothSides(QPrinter::OutputFormat output, QPrinter::DuplexMode duplex);

// The option as one argument of `lp -o`, its value quoted where the print system's option parser
// would otherwise split or unescape it; empty for a name that parser cannot take.
QString LpOptionArgument(const PrinterJobOption& option);

} // namespace Lirvo
