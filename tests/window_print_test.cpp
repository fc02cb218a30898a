// Printing through the print seam into PDF files, read back with MuPDF: every chosen page is rendered
// for the job (not only those on screen), in document order, centred on the sheet; the empty tab
// prints nothing; one request is kept at a time, and a request holding a closed tab lets it go before
// the MuPDF context at teardown.
#include "platform/TabStrip.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"
#include "viewer/PrintRequest.h"

#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QPageRanges>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// What a printed PDF holds: one image per sheet, rendered at 36 dpi.
std::vector<QImage> PrintedSheets(const QString& path)
{
    std::vector<QImage> sheets;
    MuPdfBaseContext mu;
    PdfTabInfo printed(mu.context(), QFile::encodeName(path).toStdString());
    const std::optional<int32_t> count = CountPages(mu.context(), printed.document);
    if (!count)
        return sheets;
    const std::optional<std::vector<fz_rect>> bounds = LoadPageBounds(mu.context(), printed.document, *count);
    for (int32_t i = 0; bounds && i < *count; ++i) {
        const fz_rect& box = (*bounds)[size_t(i)];
        sheets.push_back(RenderPageToSoftwareBitmap(CloneContext(mu.context()), printed.document, i, box,
                                                    FindFittingScaleLevel(box, 0, 0.5), 0));
    }
    return sheets;
}

class WindowPrintTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A window showing a document of `colours`, one solid page each, at the top of the document.
    void start(const std::vector<QColor>& colours, fz_rect box = {0, 0, 300, 400})
    {
        const QString path = folder.filePath(QStringLiteral("doc.pdf"));
        WritePagesPdf(QFile::encodeName(path).toStdString(), colours, box);
        window = StartWindow(path);
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, int32_t(colours.size())); }));
        ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); }));
    }

    // Prints through the seam into `output`; `setUp` may choose pages or paper first.
    void print(const QString& output, const std::function<void(QPrinter&)>& setUp = {})
    {
        window->printDialogs().setChooser([&](PrintRequest& request, PrintDialogs::Answer answer) {
            ++choices;
            request.printer().setOutputFormat(QPrinter::PdfFormat);
            request.printer().setOutputFileName(output);
            request.printer().setResolution(150);
            if (setUp)
                setUp(request.printer());
            answer(true);
        });
        window->findChild<QAbstractButton*>(QStringLiteral("PrintButton"))->click();
    }

    bool printDone() { return window->printRequest() && !window->printRequest()->isPrinting(); }

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    int choices = 0;
};

TEST_F(WindowPrintTest, EveryPageIsPrintedWithItsContentNotOnlyThoseOnScreen)
{
    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    start(colours);
    const auto tab = ShownTab(*window);
    ASSERT_FALSE(tab->pages[4].hasBitmap) << "the last page is not on screen";
    const QString output = folder.filePath(QStringLiteral("all.pdf"));
    print(output);
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<QImage> sheets = PrintedSheets(output);
    ASSERT_EQ(sheets.size(), colours.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(sheets[i].isNull());
        const QColor centre = sheets[i].pixelColor(sheets[i].width() / 2, sheets[i].height() / 2);
        EXPECT_TRUE(SameColour(centre, colours[i], 24)) << centre.name().toStdString();
    }
    EXPECT_TRUE(window->findChild<QAbstractButton*>(QStringLiteral("PrintButton"))->isEnabled());
}

TEST_F(WindowPrintTest, OnlyTheChosenRangeIsPrintedInDocumentOrder)
{
    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    start(colours);
    const QString output = folder.filePath(QStringLiteral("range.pdf"));
    print(output, [](QPrinter& printer) {
        QPageRanges ranges;
        ranges.addRange(2, 3);
        printer.setPageRanges(ranges);
    });
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<QImage> sheets = PrintedSheets(output);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_TRUE(SameColour(sheets[0].pixelColor(sheets[0].width() / 2, sheets[0].height() / 2), Qt::green, 24));
    EXPECT_TRUE(SameColour(sheets[1].pixelColor(sheets[1].width() / 2, sheets[1].height() / 2), Qt::blue, 24));
}

TEST_F(WindowPrintTest, CopiesThePrinterCannotMakeArePrintedInTheChosenOrder)
{
    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue};
    start(colours);
    struct Case {
        bool collate;
        std::vector<QColor> expected;
    } cases[] = {
        {true, {Qt::red, Qt::green, Qt::red, Qt::green}},
        {false, {Qt::red, Qt::red, Qt::green, Qt::green}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collate ? "collated" : "not collated");
        const QString output = folder.filePath(c.collate ? QStringLiteral("collated.pdf") : QStringLiteral("sorted.pdf"));
        print(output, [&](QPrinter& printer) {
            ASSERT_FALSE(printer.supportsMultipleCopies()) << "a PDF file gets every copy from the job";
            QPageRanges ranges;
            ranges.addRange(1, 2);
            printer.setPageRanges(ranges);
            printer.setCopyCount(2);
            printer.setCollateCopies(c.collate);
        });
        ASSERT_TRUE(WaitFor([&] { return printDone(); }));
        const std::vector<QImage> sheets = PrintedSheets(output);
        ASSERT_EQ(sheets.size(), c.expected.size());
        for (size_t i = 0; i < sheets.size(); ++i)
            EXPECT_TRUE(SameColour(sheets[i].pixelColor(sheets[i].width() / 2, sheets[i].height() / 2), c.expected[i], 24))
                << "sheet " << i;
    }
}

TEST_F(WindowPrintTest, ALandscapePageOnPortraitPaperIsCentredWithEqualBands)
{
    start({Qt::red}, {0, 0, 600, 300});
    const QString output = folder.filePath(QStringLiteral("landscape.pdf"));
    print(output, [](QPrinter& printer) {
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    });
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<QImage> sheets = PrintedSheets(output);
    ASSERT_EQ(sheets.size(), 1u);
    const QImage& sheet = sheets[0];
    ASSERT_GT(sheet.height(), sheet.width()) << "portrait paper";
    const int x = sheet.width() / 2;
    int top = -1, bottom = -1;
    for (int y = 0; y < sheet.height(); ++y) {
        if (SameColour(sheet.pixelColor(x, y), Qt::red, 40)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    ASSERT_GE(top, 0) << "the page is on the sheet";
    const int bandAbove = top;
    const int bandBelow = sheet.height() - 1 - bottom;
    EXPECT_GT(bandAbove, sheet.height() / 5) << "a wide page leaves a band above";
    EXPECT_NEAR(bandAbove, bandBelow, 2);
}

TEST_F(WindowPrintTest, TheEmptyTabPrintsNothing)
{
    window = StartWindow();
    ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));
    print(folder.filePath(QStringLiteral("none.pdf")));
    EXPECT_EQ(choices, 0) << "no dialog";
    EXPECT_EQ(window->printRequest(), nullptr);
}

TEST_F(WindowPrintTest, OneRequestIsKeptAndAClosedTabGoesBeforeTheContext)
{
    start({Qt::red, Qt::green});
    window->printDialogs().setChooser([&](PrintRequest&, PrintDialogs::Answer answer) {
        ++choices;
        answer(false); // the user closes the preview
    });
    QAbstractButton* printButton = window->findChild<QAbstractButton*>(QStringLiteral("PrintButton"));
    printButton->click();
    PrintRequest* first = window->printRequest();
    ASSERT_NE(first, nullptr);
    printButton->click();
    EXPECT_EQ(choices, 2);
    ASSERT_NE(window->printRequest(), nullptr);
    const std::weak_ptr<PdfTabInfo> tab = window->printRequest()->tab();

    // Closing the tab leaves the document open for the request, until the window goes.
    ClickCloseButton(*window->elements().Tabs, SelectedItem(*window));
    EXPECT_FALSE(tab.expired()) << "the request holds the closed tab";
    window.reset(); // the sanitizer build checks the document is dropped before the context
    EXPECT_TRUE(tab.expired());
}

TEST_F(WindowPrintTest, CancellingStopsTheJobAndTheWindowGoesOn)
{
    start(std::vector<QColor>(60, Qt::darkBlue));
    const QString output = folder.filePath(QStringLiteral("cancelled.pdf"));
    print(output, [](QPrinter& printer) { printer.setResolution(300); });
    QProgressDialog* progress = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        progress = window->findChild<QProgressDialog*>();
        return progress && progress->value() >= 1;
    }));
    progress->findChild<QPushButton*>()->click(); // its Cancel button, as a person presses it
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    EXPECT_TRUE(window->findChild<QAbstractButton*>(QStringLiteral("PrintButton"))->isEnabled());
    EXPECT_LT(PrintedSheets(output).size(), 60u) << "the job stopped early";
}

} // namespace
