// Printing through the print seam into PDF files, read back with MuPDF: every chosen page is rendered
// for the job (not only those on screen), in document order, centred on the sheet; the empty tab
// prints nothing; one request is kept at a time, and a request holding a closed tab lets it go before
// the MuPDF context at teardown. The output never lands on an open document, a job that does not
// complete leaves no file and changes none, failed pages are named at the end, and the job keeps the
// rotation it started with, and its page images take their room from the bitmap cache's budget, from the
// pages farthest from view when the shown pages' own bitmaps fill it. The preview's renders hold their
// document, not the request.
#include "platform/PageScroller.h"
#include "platform/TabStrip.h"
#include "render/BitmapCache.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"
#include "viewer/PageView.h"
#include "viewer/PrintRequest.h"

#include "support/WindowProbe.h"

#include "support/FailingPagePdf.h"
#include "support/HostilePdfs.h"
#include "support/PrintedPdf.h"
#include "support/ScopedEnvironment.h"
#include "support/WorkerGate.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// Each sheet of the printed PDF at `path` shows the colour expected of it at its centre.
void ExpectSheetColours(const QString& path, const std::vector<QColor>& expected)
{
    const std::vector<QColor> centres = SheetCentres(path);
    ASSERT_EQ(centres.size(), expected.size());
    for (size_t i = 0; i < centres.size(); ++i)
        EXPECT_TRUE(SameColour(centres[i], expected[i], 24)) << "sheet " << i << " is " << centres[i].name().toStdString();
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names in `folder`, hidden ones too (where a half-written file could hide).
QStringList FolderNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The width and height of what is not white on a sheet.
QSize InkedSize(const QImage& sheet)
{
    const QRect inked = InkedRect(sheet);
    return inked.isEmpty() ? QSize() : inked.size();
}

// Files this process writes may grow to `bytes` at most while it lives: a write past that fails with
// EFBIG, as one fails on a full disk with ENOSPC, and the signal that would end the process is ignored.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit before{};
    void (*previousHandler)(int) = nullptr;
};

class WindowPrintTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A window showing a document of `colours`, one solid page each, at the top of the document.
    void start(const std::vector<QColor>& colours, fz_rect box = {0, 0, 300, 400})
    {
        const QString path = folder.filePath(QStringLiteral("doc.pdf"));
        WritePagesPdf(QFile::encodeName(path).toStdString(), colours, box);
        startWith(path, int32_t(colours.size()));
    }

    void startWith(const QString& path, int32_t pageCount)
    {
        window = StartWindow(path);
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, pageCount); }));
        ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); }));
    }

    // Opens `path` in a new tab, which is then shown.
    void openAnother(const QString& path, int32_t pageCount)
    {
        window->OpenFileAsync(QFile::encodeName(path));
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, pageCount); }));
        ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); }));
    }

    // A window on twelve A4 pages zoomed in to 3x, once the pages the pump draws around the view show:
    // their bitmaps take most of the bitmap cache's room.
    void startZoomedIn()
    {
        start(std::vector<QColor>(12, Qt::darkCyan), {0, 0, 595, 842});
        PageScroller& scroller = *window->elements().PageScroller;
        while (scroller.zoomFactor() < 3.0) {
            window->findChild<QAbstractButton*>(QStringLiteral("ZoomInButton"))->click();
            ASSERT_TRUE(WaitFor([&] { return !scroller.isAnimating(); }));
        }
        ASSERT_TRUE(WaitFor([&] { return pagesAroundTheViewDrawn(); }));
    }

    // The pages the render pump draws around the view (those in view and their neighbours) show at the
    // level wanted now, and the pump rests.
    bool pagesAroundTheViewDrawn()
    {
        const auto tab = ShownTab(*window);
        if (window->pageView().renderPump().isRunning() || tab->appliedZoom != tab->requestedZoom)
            return false;
        for (const int32_t page : pagesAroundTheView()) {
            const PageRecord& record = tab->pages[size_t(page)];
            if (!record.hasBitmap || record.bitmapScaleLevel != ComputePageScaleLevel(window->pageView(), *tab, page))
                return false;
        }
        return true;
    }

    std::vector<int32_t> pagesAroundTheView()
    {
        std::vector<int32_t> pages;
        for (const RenderRequest& request : BuildRenderPlan(window->pageView(), ShownTab(*window)->pageCount).requests)
            pages.push_back(request.pageIndex);
        return pages;
    }

    // Prints pages 1 to 3 at 300 dpi on A3 paper: page images so large that the job borrows more room than
    // the pages drawn around a zoomed-in view leave.
    void printOnLargePaper(const QString& output)
    {
        print(output, [](QPrinter& printer) {
            printer.setPageSize(QPageSize(QPageSize::A3));
            printer.setResolution(300);
            QPageRanges ranges;
            ranges.addRange(1, 3);
            printer.setPageRanges(ranges);
        });
    }

    QAbstractButton* printButton() { return window->findChild<QAbstractButton*>(QStringLiteral("PrintButton")); }

    QString takeMessage(QMessageBox::Icon* icon = nullptr) { return TakeMessage(*window, icon); }

    // Waits until the job has printed at least one sheet.
    QProgressDialog* progressAfterFirstSheet()
    {
        QProgressDialog* progress = nullptr;
        const bool started = WaitFor([&] {
            progress = window->findChild<QProgressDialog*>();
            return progress && progress->value() >= 1;
        });
        return started ? progress : nullptr;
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

    // Calls `sample` once the job has started and after each sheet it prints, until it ends; the job
    // ends without a word to the user.
    void sampleUntilPrinted(const std::function<void()>& sample)
    {
        sample();
        const QProgressDialog* progress = window->findChild<QProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        QObject::connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged, sample);
        ASSERT_TRUE(WaitFor([&] { return printDone(); }));
        EXPECT_TRUE(takeMessage().isEmpty());
    }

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

TEST_F(WindowPrintTest, AGrayscaleJobPrintsEachColourAsAGrayInTheOrderOfTheirLightness)
{
    // Darkest to lightest; a swap of red and blue would turn the first two around.
    const std::vector<QColor> colours = {Qt::blue, Qt::red, Qt::yellow};
    start(colours);
    const QString output = folder.filePath(QStringLiteral("gray.pdf"));
    print(output, [](QPrinter& printer) { printer.setColorMode(QPrinter::GrayScale); });
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<QImage> sheets = PrintedSheets(output);
    ASSERT_EQ(sheets.size(), colours.size());
    int darker = -1;
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(i);
        const QColor centre = sheets[i].pixelColor(sheets[i].width() / 2, sheets[i].height() / 2);
        EXPECT_TRUE(centre.red() == centre.green() && centre.green() == centre.blue()) << centre.name().toStdString();
        EXPECT_GT(centre.red(), darker + 16) << centre.name().toStdString();
        darker = centre.red();
    }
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
        ExpectSheetColours(output, c.expected);
        // Each page's image is written once and shown on each of its copies' sheets.
        const std::vector<SheetImage> images = SheetImages(output);
        ASSERT_EQ(images.size(), c.expected.size());
        const auto sheetOf = [&](size_t page, size_t copy) { return c.collate ? copy * 2 + page : page * 2 + copy; };
        for (size_t page = 0; page < 2; ++page) {
            EXPECT_NE(images[sheetOf(page, 0)].object, 0);
            EXPECT_EQ(images[sheetOf(page, 0)].object, images[sheetOf(page, 1)].object) << "page " << page;
        }
        EXPECT_NE(images[sheetOf(0, 0)].object, images[sheetOf(1, 0)].object);
    }
}

TEST_F(WindowPrintTest, EachSheetShowsOnlyItsPageWhileTheNextRendersIntoAnEarlierPagesImage)
{
    // The job draws each page into the image of the page before the last: the same size, turned, or
    // blank after a drawn page, whose pixels must not show through; and copies, which render once.
    const fz_rect tall{0, 0, 300, 400};
    const std::vector<FixturePage> pages = {
        {tall, 0, Quadrants(tall)},         {tall, 0, SolidFill(tall, 0, 0.5f, 0)}, {tall, 0, ""},
        {tall, 90, Quadrants(tall)},        {tall, 0, SolidFill(tall, 0, 0, 1)},    {tall, 90, ""},
        {tall, 0, Quadrants(tall)},
    };
    // Colours at the centres of the inked box's quadrants, as the sheet shows them; none: a blank sheet.
    struct Expected {
        std::vector<QColor> quadrants; // top left, top right, bottom left, bottom right
        bool landscape;
    };
    const Expected upright{{Qt::red, Qt::green, Qt::blue, Qt::black}, false};
    const Expected green{{QColor(0, 128, 0), QColor(0, 128, 0), QColor(0, 128, 0), QColor(0, 128, 0)}, false};
    const Expected blue{{Qt::blue, Qt::blue, Qt::blue, Qt::blue}, false};
    const Expected turned{{Qt::blue, Qt::red, Qt::black, Qt::green}, true}; // clockwise
    const Expected blank{{}, false};
    const std::vector<Expected> expected = {upright, green, blank, turned, blue, blank, upright};

    const QString path = folder.filePath(QStringLiteral("doc.pdf"));
    WritePdf(QFile::encodeName(path).toStdString(), pages);
    startWith(path, int32_t(pages.size()));
    for (const bool collate : {true, false}) {
        SCOPED_TRACE(collate ? "collated copies" : "copies side by side");
        const QString output = folder.filePath(collate ? QStringLiteral("collated.pdf") : QStringLiteral("sorted.pdf"));
        print(output, [&](QPrinter& printer) {
            printer.setCopyCount(2);
            printer.setCollateCopies(collate);
        });
        ASSERT_TRUE(WaitFor([&] { return printDone(); }));
        EXPECT_TRUE(takeMessage().isEmpty());
        const std::vector<QImage> sheets = PrintedSheets(output);
        ASSERT_EQ(sheets.size(), 2 * pages.size());
        for (size_t i = 0; i < sheets.size(); ++i) {
            const size_t page = collate ? i % pages.size() : i / 2;
            SCOPED_TRACE(testing::Message() << "sheet " << i << ", page " << page);
            const Expected& want = expected[page];
            const QRect inked = InkedRect(sheets[i]);
            if (want.quadrants.empty()) {
                EXPECT_TRUE(inked.isEmpty()) << "a blank page's sheet is blank";
                continue;
            }
            ASSERT_FALSE(inked.isEmpty());
            EXPECT_EQ(inked.width() > inked.height(), want.landscape);
            const int x[] = {inked.left() + inked.width() / 4, inked.left() + inked.width() * 3 / 4};
            const int y[] = {inked.top() + inked.height() / 4, inked.top() + inked.height() * 3 / 4};
            for (size_t q = 0; q < 4; ++q) {
                const QColor seen = sheets[i].pixelColor(x[q % 2], y[q / 2]);
                EXPECT_TRUE(SameColour(seen, want.quadrants[q], 40))
                    << "quadrant " << q << " is " << seen.name().toStdString();
            }
        }
    }
}

TEST_F(WindowPrintTest, PagesArePrintedInTheChosenOrder)
{
    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    start(colours);
    struct Case {
        const char* name;
        std::pair<int, int> range;
        int copies;
        std::vector<QColor> expected;
    } cases[] = {
        {"pages 3 to 5, last first", {3, 5}, 1, {Qt::magenta, Qt::yellow, Qt::blue}},
        {"every page, last first", {1, 5}, 1, {Qt::magenta, Qt::yellow, Qt::blue, Qt::green, Qt::red}},
        {"two collated copies of pages 1 and 2, last first", {1, 2}, 2, {Qt::green, Qt::red, Qt::green, Qt::red}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = folder.filePath(QStringLiteral("reversed.pdf"));
        print(output, [&](QPrinter& printer) {
            QPageRanges ranges;
            ranges.addRange(c.range.first, c.range.second);
            printer.setPageRanges(ranges);
            printer.setPageOrder(QPrinter::LastPageFirst); // the dialog's "Reverse"
            printer.setCopyCount(c.copies);
            printer.setCollateCopies(true);
        });
        ASSERT_TRUE(WaitFor([&] { return printDone(); }));
        ExpectSheetColours(output, c.expected);
    }
}

TEST_F(WindowPrintTest, EveryPageIsPrintedAtThePrintersResolutionOnTheSheetWhateverItsSize)
{
    // A 2-inch page, a page of a few points, an A4 page and a page larger than the paper, each fitted to
    // A4 at 300 dpi: every sheet carries about 300 pixels an inch, never more.
    const std::vector<FixturePage> pages = {
        {{0, 0, 144, 144}, 0, SolidFill({0, 0, 144, 144}, 1, 0, 0)},
        {{0, 0, 3.84f, 3.84f}, 0, SolidFill({0, 0, 3.84f, 3.84f}, 0, 0, 1)},
        {{0, 0, 595, 842}, 0, SolidFill({0, 0, 595, 842}, 0, 1, 0)},
        {{0, 0, 1190, 1684}, 0, SolidFill({0, 0, 1190, 1684}, 1, 1, 0)},
    };
    const QString path = folder.filePath(QStringLiteral("sizes.pdf"));
    WritePdf(QFile::encodeName(path).toStdString(), pages);
    startWith(path, int32_t(pages.size()));
    const QString output = folder.filePath(QStringLiteral("sizes-out.pdf"));
    print(output, [](QPrinter& printer) {
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setResolution(300);
    });
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<SheetImage> sheets = SheetImages(output);
    ASSERT_EQ(sheets.size(), pages.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(sheets[i].pixelsPerInch, 287); // within one of the scale's steps
        EXPECT_LE(sheets[i].pixelsPerInch, 300.5);
    }
}

TEST_F(WindowPrintTest, PrintPressedWhileTheDocumentLoadsPreviewsItOnceItsPagesAreKnown)
{
    const QString path = folder.filePath(QStringLiteral("doc.pdf"));
    WritePagesPdf(QFile::encodeName(path).toStdString(), std::vector<QColor>(5, Qt::red), {0, 0, 300, 400});
    window = StartWindow();
    WorkerGate gate;
    window->setGeometryGate([&] { gate.arriveAndWait(); });
    window->OpenFileAsync(QFile::encodeName(path));
    ASSERT_TRUE(gate.waitForArrival()) << "the page geometry is being read";

    printButton()->click();
    QDialog* preview = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (preview = window->findChild<QDialog*>()) && preview->isVisible(); }));
    const auto labels = [&] {
        QStringList texts;
        for (const QLabel* label : preview->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    QPushButton* printButtonOfPreview = nullptr;
    for (QPushButton* button : preview->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Print…"))
            printButtonOfPreview = button;
    ASSERT_NE(printButtonOfPreview, nullptr);
    EXPECT_TRUE(labels().contains(QStringLiteral("Loading pages…"))) << labels().join('|').toStdString();
    EXPECT_FALSE(printButtonOfPreview->isEnabled());

    gate.open();
    ASSERT_TRUE(WaitFor([&] { return labels().contains(QStringLiteral("Page 1 of 5")); }))
        << labels().join('|').toStdString();
    EXPECT_TRUE(printButtonOfPreview->isEnabled());
    EXPECT_TRUE(WaitFor([&] {
        const QImage shown = preview->grab().toImage();
        return SameColour(shown.pixelColor(shown.width() / 2, shown.height() / 3), Qt::red, 40);
    })) << "the first sheet shows its page";
    window->setGeometryGate({});
    window->printDialogs().CloseAll();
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
    std::vector<PrintRequest*> chosen;
    window->printDialogs().setChooser([&](PrintRequest& request, PrintDialogs::Answer answer) {
        chosen.push_back(&request);
        answer(false); // the user closes the preview
    });
    const std::weak_ptr<PdfTabInfo> tab = ShownTab(*window);
    printButton()->click();
    PrintRequest* first = window->printRequest();
    ASSERT_NE(first, nullptr);
    const long holdersWithOneRequest = tab.use_count();
    printButton()->click();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], first);
    // The second click made a new request, which took the first one's place: the tab has no more
    // holders than with one request (the new one is made before the old goes, so the addresses differ).
    EXPECT_NE(window->printRequest(), first);
    EXPECT_EQ(window->printRequest(), chosen[1]);
    EXPECT_EQ(tab.use_count(), holdersWithOneRequest) << "the first request is gone";

    // Closing the tab leaves the document open for the request, until the window goes.
    ClickCloseButton(*window->elements().Tabs, SelectedItem(*window));
    EXPECT_FALSE(tab.expired()) << "the request holds the closed tab";
    window.reset(); // the sanitizer build checks the document is dropped before the context
    EXPECT_TRUE(tab.expired());
}

TEST_F(WindowPrintTest, ThePrintDialogProposesANewFileNotTheOpenDocument)
{
    // The document lies in the home folder, beside an earlier print of it.
    const QString home = folder.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const ScopedEnvironment homeFolder("HOME", QFile::encodeName(home).toStdString());
    const QString document = home + QStringLiteral("/doc.pdf");
    WritePagesPdf(QFile::encodeName(document).toStdString(), {Qt::red}, {0, 0, 300, 400});
    WriteBytes(QFile::encodeName(home + QStringLiteral("/doc (printed).pdf")).toStdString(), "earlier");
    startWith(document, 1);

    QString proposed;
    window->printDialogs().setChooser([&](PrintRequest& request, PrintDialogs::Answer answer) {
        // The system's dialog, as the preview's Print… opens it: its file field is what it proposes.
        QPrintDialog dialog(&request.printer(), window.get());
        dialog.show();
        if (const QLineEdit* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
            proposed = field->text();
        dialog.reject();
        answer(false);
    });
    printButton()->click();
    ASSERT_FALSE(proposed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(proposed)) << proposed.toStdString();
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(home).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(QStringLiteral("doc"))) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".pdf")));
}

TEST_F(WindowPrintTest, AJobIntoAnOpenDocumentIsRefusedAndTheDocumentKeepsItsBytes)
{
    const QString other = folder.filePath(QStringLiteral("other.pdf"));
    WritePagesPdf(QFile::encodeName(other).toStdString(), {Qt::blue, Qt::blue}, {0, 0, 300, 400});
    start({Qt::red, Qt::green});
    const QString document = folder.filePath(QStringLiteral("doc.pdf"));
    openAnother(other, 2); // the printed document is the first tab's
    window->elements().Tabs->setSelectedItem(window->elements().Tabs->itemAt(0));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 2) && VisiblePagesSettled(*window); }));

    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("sub"))));
    ASSERT_TRUE(QFile::link(document, folder.filePath(QStringLiteral("link.pdf"))));
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(folder.filePath(QStringLiteral("hard.pdf"))).constData()), 0);
    const struct Case {
        const char* name;
        QString output;
        const char* named; // the open document the message names
    } cases[] = {
        {"the printed document", document, "doc.pdf"},
        {"a path through another folder", folder.filePath(QStringLiteral("sub/../doc.pdf")), "doc.pdf"},
        {"a symbolic link to it", folder.filePath(QStringLiteral("link.pdf")), "doc.pdf"},
        {"another open document", other, "other.pdf"},
        {"a hard link to another open document", folder.filePath(QStringLiteral("hard.pdf")), "other.pdf"},
    };
    const QByteArray documentBytes = FileBytes(document), otherBytes = FileBytes(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print(c.output);
        QString message;
        ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }, 20000))
            << "the refusal is told";
        EXPECT_TRUE(message.contains(QLatin1String(c.named))) << message.toStdString();
        EXPECT_EQ(FileBytes(document), documentBytes);
        EXPECT_EQ(FileBytes(other), otherBytes);
        EXPECT_TRUE(printButton()->isEnabled());
    }
    EXPECT_EQ(FolderNames(folder.path()),
              (QStringList{"doc.pdf", "hard.pdf", "link.pdf", "other.pdf"})) << "nothing was written beside them";

    // The documents still show their pages after the refusals, and a new file is printed as usual.
    const QString fresh = folder.filePath(QStringLiteral("sub/fresh.pdf"));
    print(fresh);
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    EXPECT_EQ(PrintedSheets(fresh).size(), 2u);
    EXPECT_TRUE(takeMessage().isEmpty());
}

TEST_F(WindowPrintTest, PagesThatFailAreNamedAtTheEndAndAJobWithoutAnyPageSendsNothing)
{
    const QString mixed = folder.filePath(QStringLiteral("mixed.pdf"));
    WritePagesWithFailingPdf(mixed, {Qt::red, Qt::green, Qt::blue}, 1);
    const QString broken = folder.filePath(QStringLiteral("broken.pdf"));
    WriteBytes(QFile::encodeName(broken).toStdString(), HugeImagePdf(HugeImageKind::Indexed1Bit, 20000, HugeImagePlacement::Page));
    startWith(mixed, 3);

    const QString output = folder.filePath(QStringLiteral("mixed-out.pdf"));
    print(output);
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<QImage> sheets = PrintedSheets(output);
    ASSERT_EQ(sheets.size(), 3u) << "the job went on past the failed page";
    EXPECT_TRUE(SameColour(sheets[0].pixelColor(sheets[0].width() / 2, sheets[0].height() / 2), Qt::red, 24));
    EXPECT_TRUE(InkedSize(sheets[1]).isEmpty()) << "the failed page's sheet is empty";
    EXPECT_TRUE(SameColour(sheets[2].pixelColor(sheets[2].width() / 2, sheets[2].height() / 2), Qt::blue, 24));
    QString message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ASSERT_TRUE(WaitFor([&] { return !(message = takeMessage(&icon)).isEmpty(); }, 5000)) << "the user is told";
    EXPECT_TRUE(message.contains(QLatin1String("page 2 "))) << message.toStdString();
    EXPECT_EQ(icon, QMessageBox::Warning) << "a page came out blank";
    EXPECT_FALSE(message.contains(QLatin1String("1"))) << message.toStdString();
    EXPECT_TRUE(window->findChildren<QMessageBox*>().isEmpty()) << "one message";

    // No page at all: no file, and no word of success.
    openAnother(broken, 1);
    const QString nothing = folder.filePath(QStringLiteral("broken-out.pdf"));
    print(nothing);
    ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(nothing));
    EXPECT_TRUE(message.contains(QLatin1String("not printed"))) << message.toStdString();
}

TEST_F(WindowPrintTest, AJobThatDoesNotCompleteLeavesNoFileAndChangesNone)
{
    start(std::vector<QColor>(60, Qt::darkBlue));
    const QString earlier = folder.filePath(QStringLiteral("earlier.pdf"));
    const QString absent = folder.filePath(QStringLiteral("absent.pdf"));
    WriteBytes(QFile::encodeName(earlier).toStdString(), "an earlier file the user chose to overwrite");
    const QByteArray earlierBytes = FileBytes(earlier);
    const QStringList namesBefore = FolderNames(folder.path());

    struct Case {
        const char* name;
        QString output;
        std::function<void(QProgressDialog&)> interrupt;
        bool windowStays;
    } cases[] = {
        {"Cancel pressed, onto an existing file", earlier,
         [](QProgressDialog& progress) { progress.findChild<QPushButton*>()->click(); }, true},
        {"Cancel pressed, a new file", absent,
         [](QProgressDialog& progress) { progress.findChild<QPushButton*>()->click(); }, true},
        {"the window torn down", earlier, [&](QProgressDialog&) { window.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window)
            start(std::vector<QColor>(60, Qt::darkBlue));
        print(c.output, [](QPrinter& printer) { printer.setResolution(300); });
        QProgressDialog* progress = progressAfterFirstSheet();
        ASSERT_NE(progress, nullptr);
        c.interrupt(*progress); // as a person presses it
        if (c.windowStays) {
            ASSERT_TRUE(WaitFor([&] { return printDone(); }));
            EXPECT_TRUE(printButton()->isEnabled());
            EXPECT_TRUE(takeMessage().isEmpty()) << "a cancel is no failure";
        }
        EXPECT_EQ(FileBytes(earlier), earlierBytes);
        EXPECT_EQ(FolderNames(folder.path()), namesBefore) << "no output, no half-written file beside it";
    }
}

TEST_F(WindowPrintTest, AnOutputThatCannotBeWrittenIsReportedWithTheSystemsReason)
{
    start(std::vector<QColor>(20, Qt::darkBlue));
    struct Case {
        const char* name;
        QString output;
        rlim_t fileSizeLimit; // 0: none
        int reason;           // errno whose text the user reads
    } cases[] = {
        {"the disk fills up part-way", folder.filePath(QStringLiteral("full.pdf")), 64 * 1024, EFBIG},
        {"a folder that is not there", folder.filePath(QStringLiteral("gone/out.pdf")), 0, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        {
            std::optional<ScopedFileSizeLimit> limit;
            if (c.fileSizeLimit != 0)
                limit.emplace(c.fileSizeLimit);
            print(c.output, [](QPrinter& printer) { printer.setResolution(300); });
            ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }, 20000));
        }
        EXPECT_TRUE(message.contains(QLatin1String("could not be written"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(c.reason)))) << message.toStdString();
        EXPECT_EQ(FolderNames(folder.path()), QStringList{"doc.pdf"}) << "nothing half-written is left";
    }
}

TEST_F(WindowPrintTest, ChoicesThatLeaveNoPageAreToldAndWriteNothing)
{
    start({Qt::red, Qt::green, Qt::blue});
    const QString output = folder.filePath(QStringLiteral("none.pdf"));
    print(output, [](QPrinter& printer) {
        QPageRanges ranges;
        ranges.addRange(7, 9); // past the last page
        printer.setPageRanges(ranges);
    });
    QString message;
    ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }));
    EXPECT_TRUE(message.contains(QLatin1String("leave no page to print"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(printButton()->isEnabled());
}

TEST_F(WindowPrintTest, ClosingTheWindowMidJobAsksAndAStoppedJobSendsNothing)
{
    start(std::vector<QColor>(60, Qt::darkBlue));
    const QString output = folder.filePath(QStringLiteral("closed.pdf"));
    const auto question = [&] {
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    const auto answer = [&](const QString& text) {
        for (QAbstractButton* button : question()->buttons())
            if (button->text() == text)
                button->click();
    };
    print(output, [](QPrinter& printer) { printer.setResolution(300); });
    ASSERT_NE(progressAfterFirstSheet(), nullptr);

    EXPECT_FALSE(window->close()) << "the window asks first";
    ASSERT_NE(question(), nullptr);
    ASSERT_NE(question()->defaultButton(), nullptr);
    EXPECT_EQ(question()->defaultButton()->text(), QStringLiteral("Keep printing")) << "Enter loses nothing";
    QTest::keyClick(question(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return question() == nullptr; }));
    EXPECT_TRUE(window->printRequest()->isPrinting()) << "Enter kept the job";

    EXPECT_FALSE(window->close());
    ASSERT_NE(question(), nullptr);
    answer(QStringLiteral("Keep printing"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->printRequest()->isPrinting()) << "the job goes on";

    EXPECT_FALSE(window->close());
    ASSERT_NE(question(), nullptr);
    answer(QStringLiteral("Stop printing and close"));
    ASSERT_TRUE(WaitFor([&] { return printDone() && !window->isVisible(); }));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(FolderNames(folder.path()), QStringList{"doc.pdf"});
}

TEST_F(WindowPrintTest, TheJobKeepsTheRotationItStartedWith)
{
    start(std::vector<QColor>(40, Qt::red));
    const QString output = folder.filePath(QStringLiteral("rotated.pdf"));
    print(output, [](QPrinter& printer) { printer.setResolution(300); });
    ASSERT_NE(progressAfterFirstSheet(), nullptr);
    window->elements().RotateButton->click(); // the view turns while the job runs
    ASSERT_EQ(ShownTab(*window)->rotation, 90);
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<QImage> sheets = PrintedSheets(output);
    ASSERT_EQ(sheets.size(), 40u);
    for (size_t i = 0; i < sheets.size(); ++i) {
        const QSize page = InkedSize(sheets[i]);
        EXPECT_GT(page.height(), page.width()) << "sheet " << i << " carries the upright page";
    }
}

TEST_F(WindowPrintTest, AJobBesideAFullCacheTakesTheRoomOfItsImagesFromTheCache)
{
    start(std::vector<QColor>(12, Qt::red));
    // Fill the cache to within 1 MiB of its budget with bitmaps of a document no tab shows. One-bit
    // images stand in for page bitmaps: the cache charges 4 bytes a pixel whatever the storage.
    BitmapCache& cache = window->pageView().bitmapCache();
    const auto filler = [](int width, int height) {
        return std::make_shared<const QImage>(width, height, QImage::Format_Mono);
    };
    int32_t next = 0;
    for (; cache.usedBytes() + 4096 * 2048 * 4 <= cache.budgetBytes(); ++next)
        cache.Put({999, next, 0, 1}, filler(4096, 2048));
    for (; cache.usedBytes() + 1024 * 256 * 4 <= cache.budgetBytes(); ++next)
        cache.Put({999, next, 0, 1}, filler(1024, 256));
    ASSERT_GT(cache.usedBytes(), cache.budgetBytes() - (int64_t(1) << 20));

    // A page's image takes at least its 300 x 400 points at 300 dpi (it is enlarged onto the sheet);
    // the job holds two of them beside the encoder's buffers.
    const int64_t pageImageBytes = int64_t(1250) * 1667 * 4;
    int64_t leastRoomLeft = cache.budgetBytes();
    bool withinBudget = true;
    const auto sample = [&] {
        leastRoomLeft = std::min(leastRoomLeft, cache.budgetBytes() - cache.usedBytes());
        withinBudget = withinBudget && cache.usedBytes() + cache.lentBytes() <= cache.budgetBytes();
    };
    print(folder.filePath(QStringLiteral("beside.pdf")), [](QPrinter& printer) { printer.setResolution(300); });
    ASSERT_NO_FATAL_FAILURE(sampleUntilPrinted(sample));
    EXPECT_TRUE(withinBudget) << "the cache and the job shared one budget";
    EXPECT_GT(leastRoomLeft, 2 * pageImageBytes) << "the cache let bitmaps go for the job's images";
    EXPECT_EQ(cache.lentBytes(), 0) << "the room is the cache's again once the job ends";
}

TEST_F(WindowPrintTest, AJobBesideTheShownPagesOwnBitmapsNarrowsTheRangeOfPagesKeptAroundTheView)
{
    startZoomedIn();
    BitmapCache& cache = window->pageView().bitmapCache();
    const auto tab = ShownTab(*window);
    const RenderPlanRange visible = VisibleRange(*window);
    const int32_t keptTo = tab->keepTo;
    ASSERT_GT(cache.usedBytes(), cache.budgetBytes() / 2) << "the shown pages' bitmaps fill the cache";

    bool withinBudget = true, visibleShown = true;
    int32_t narrowestKeepTo = keptTo;
    const auto sample = [&] {
        withinBudget = withinBudget && cache.usedBytes() + cache.lentBytes() <= cache.budgetBytes();
        narrowestKeepTo = std::min(narrowestKeepTo, tab->keepTo);
        for (int32_t page = visible.firstVisible; page <= visible.lastVisible; ++page)
            visibleShown = visibleShown && tab->pages[size_t(page)].hasBitmap;
    };
    printOnLargePaper(folder.filePath(QStringLiteral("beside.pdf")));
    ASSERT_NO_FATAL_FAILURE(sampleUntilPrinted(sample));
    EXPECT_TRUE(withinBudget) << "the shown pages' bitmaps and the job shared one budget";
    EXPECT_LT(narrowestKeepTo, keptTo) << "pages beyond the view let their bitmaps go for the job";
    EXPECT_TRUE(visibleShown) << "the pages in view kept theirs";
}

TEST_F(WindowPrintTest, PagesThatLetTheirBitmapsGoForAJobAreDrawnAgainOnceItEnds)
{
    startZoomedIn();
    const auto tab = ShownTab(*window);
    const RenderPlanRange visible = VisibleRange(*window);
    const std::vector<int32_t> around = pagesAroundTheView();
    std::set<int32_t> letGo;
    const auto sample = [&] {
        for (const int32_t page : around)
            if (!tab->pages[size_t(page)].hasBitmap)
                letGo.insert(page);
    };
    printOnLargePaper(folder.filePath(QStringLiteral("beside.pdf")));
    ASSERT_NO_FATAL_FAILURE(sampleUntilPrinted(sample));
    ASSERT_FALSE(letGo.empty()) << "pages beyond the view let their bitmaps go for the job";

    // Nothing scrolls or zooms: the room coming back is what draws them.
    EXPECT_TRUE(WaitFor([&] { return pagesAroundTheViewDrawn(); })) << "the view renders ahead as before the job";
    EXPECT_EQ(VisibleRange(*window).firstVisible, visible.firstVisible);
    EXPECT_EQ(VisibleRange(*window).lastVisible, visible.lastVisible);
    EXPECT_EQ(pagesAroundTheView(), around);
}

TEST_F(WindowPrintTest, APreviewsRendersHoldTheirDocumentAfterItsRequestAndTabAreGone)
{
    // The real preview on a long document, then another tab to print from.
    const QString other = folder.filePath(QStringLiteral("other.pdf"));
    WritePagesPdf(QFile::encodeName(other).toStdString(), {Qt::blue}, {0, 0, 300, 400});
    start(std::vector<QColor>(200, Qt::red));
    openAnother(other, 1);
    TabStrip& strip = *window->elements().Tabs;
    strip.setSelectedItem(strip.itemAt(0));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 200) && VisiblePagesSettled(*window); }));
    std::weak_ptr<PdfTabInfo> document = ShownTab(*window);
    // The document's lock is held here, so every render of it waits while the test goes on; only the
    // lock is kept, not the document.
    std::mutex* documentUse = &document.lock()->documentUse;

    printButton()->click();
    QDialog* preview = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (preview = window->findChild<QDialog*>()) && preview->isVisible(); }));
    documentUse->lock();
    QToolButton* next = nullptr;
    for (QToolButton* button : preview->findChildren<QToolButton*>())
        if (button->toolTip() == QStringLiteral("Next page"))
            next = button;
    ASSERT_NE(next, nullptr);
    for (int i = 0; i < 199; ++i)
        next->click(); // each sheet shown asks for its page
    QTest::qWait(50);
    preview->reject();
    ClickCloseButton(strip, strip.itemAt(0));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1); }));
    printButton()->click(); // on the other tab: the last request, the document's last holder, goes

    const bool heldWhileRendersWait = !document.expired();
    documentUse->unlock();
    EXPECT_TRUE(heldWhileRendersWait) << "the document went while its renders waited for it";
    ASSERT_TRUE(WaitFor([&] { return document.expired(); })) << "let go once the render has ended";
    window->printDialogs().CloseAll();
}

} // namespace
