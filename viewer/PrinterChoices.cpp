#include "viewer/PrinterChoices.h"

#include <QPrintEngine>
#include <QPrinter>
#include <QRegularExpression>

namespace Lirvo {

namespace {

// Where Qt's print dialog keeps the job options it sets for a CUPS queue: a property of the printer's
// engine holding names and values in turn. Other engines (a PDF file) answer nothing.
constexpr auto CupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

PageSet ParsePageSet(const QString& value)
{
    if (value == QLatin1String("odd"))
        return PageSet::Odd;
    if (value == QLatin1String("even"))
        return PageSet::Even;
    return PageSet::All;
}

} // namespace

PrinterChoices ReadPrinterChoices(const QPrinter& printer)
{
    PrinterChoices choices;
    choices.pages.ranges = printer.pageRanges();
    choices.pages.lastFirst = printer.pageOrder() == QPrinter::LastPageFirst;
    const QStringList stored = const_cast<QPrinter&>(printer).printEngine()->property(CupsOptionsProperty).toStringList();
    for (qsizetype i = 0; i + 1 < stored.size(); i += 2) {
        const QString& name = stored[i];
        const QString& value = stored[i + 1];
        if (name == QLatin1String("page-set")) {
            choices.pages.set = ParsePageSet(value);
        } else if (name == QLatin1String("page-ranges")) {
            // The dialog's free list of pages ("1-3,7"), which it leaves to the print system.
            const QPageRanges ranges = QPageRanges::fromString(value);
            if (!ranges.isEmpty())
                choices.pages.ranges = ranges;
        } else {
            choices.jobOptions.emplace_back(name, value);
        }
    }
    // The dialog counts odd and even along the pages an application sends, and so swaps them for a
    // range that starts on an even page; the job counts page numbers, as the user chose them.
    if (choices.pages.set != PageSet::All && printer.printRange() == QPrinter::PageRange
        && !printer.pageRanges().isEmpty() && printer.pageRanges().firstPage() % 2 == 0)
        choices.pages.set = choices.pages.set == PageSet::Odd ? PageSet::Even : PageSet::Odd;
    return choices;
}

bool PrintsOnBothSides(QPrinter::OutputFormat output, QPrinter::DuplexMode duplex)
{
    return output == QPrinter::NativeFormat && duplex != QPrinter::DuplexNone;
}

QString LpOptionArgument(const PrinterJobOption& option)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    static const QRegularExpression special(QStringLiteral("[\\s'\"\\\\{}]"));
    const auto& [name, value] = option;
    if (!plainName.match(name).hasMatch())
        return {};
    if (!value.contains(special))
        return name + u'=' + value;
    QString quoted = value;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return name + QStringLiteral("=\"") + quoted + u'"';
}

} // namespace Lirvo
