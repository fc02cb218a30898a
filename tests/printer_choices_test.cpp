// A job option as one argument of `lp -o`: plain values as they are, values the print system's option
// parser would split or unescape quoted, and names it cannot take left out. Only a printer prints on
// both sides, so only a printer's reverse order goes by sheet.
#include "viewer/PrinterChoices.h"

#include <gtest/gtest.h>

using namespace Lirvo;

namespace {

TEST(PrinterChoices, LpOptionArgumentTable)
{
    struct Case {
        const char* name;
        PrinterJobOption option;
        QString expected;
    } cases[] = {
        {"a plain value", {"number-up", "2"}, "number-up=2"},
        {"a list stays a list", {"job-sheets", "none,none"}, "job-sheets=none,none"},
        {"an empty value", {"job-billing", ""}, "job-billing="},
        {"spaces are quoted", {"job-billing", "Dept 7"}, "job-billing=\"Dept 7\""},
        {"quotes and backslashes are escaped", {"job-billing", "a\"b\\c'd"}, "job-billing=\"a\\\"b\\\\c'd\""},
        {"braces do not open a collection", {"job-billing", "{x}"}, "job-billing=\"{x}\""},
        {"a driver option keeps its case", {"InputSlot", "Tray1"}, "InputSlot=Tray1"},
        {"a name with a space is left out", {"bad name", "1"}, ""},
        {"a name with an equals sign is left out", {"a=b", "1"}, ""},
        {"an empty name is left out", {"", "1"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LpOptionArgument(c.option), c.expected);
    }
}

TEST(PrinterChoices, OnlyAPrinterPrintsOnBothSidesSoAFilesReverseOrderIsPlain)
{
    // Five pages, last first, as the sides show them (-1: a blank side). Two-sided, the sheets are stacked
    // last first, each with its front and back.
    const std::vector<int32_t> bySheet = {4, -1, 2, 3, 0, 1};
    const std::vector<int32_t> plain = {4, 3, 2, 1, 0};
    PageChoice lastFirst;
    lastFirst.lastFirst = true;
    const std::vector<int32_t> pages = PagesToPrint(lastFirst, 5);
    struct Case {
        const char* name;
        QPrinter::OutputFormat output;
        QPrinter::DuplexMode duplex;
        bool bothSides;
    } cases[] = {
        {"a printer, one-sided", QPrinter::NativeFormat, QPrinter::DuplexNone, false},
        {"a printer, bound on the long side", QPrinter::NativeFormat, QPrinter::DuplexLongSide, true},
        {"a printer, bound on the short side", QPrinter::NativeFormat, QPrinter::DuplexShortSide, true},
        {"a printer that chooses the sides itself", QPrinter::NativeFormat, QPrinter::DuplexAuto, true},
        {"a PDF file", QPrinter::PdfFormat, QPrinter::DuplexNone, false},
        {"a PDF file chosen after a printer set to two-sided", QPrinter::PdfFormat, QPrinter::DuplexLongSide, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool bothSides = PrintsOnBothSides(c.output, c.duplex);
        EXPECT_EQ(bothSides, c.bothSides);
        SheetLayout layout;
        layout.twoSided = bothSides;
        std::vector<int32_t> shown;
        for (const size_t side : SidesToPrint(pages.size(), true, layout))
            shown.push_back(side == BlankSide ? -1 : pages[side]);
        EXPECT_EQ(shown, c.bothSides ? bySheet : plain);
    }
}

} // namespace
