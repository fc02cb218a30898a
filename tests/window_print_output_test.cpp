// Printing through the print seam into PDF files, read back with MuPDF: every chosen page is rendered
// for the job (not only those on screen), in document order, centred on the sheet, with the copies, order
// and resolution chosen, and the rotation the job started with. The output never lands on an open
// document, a job that does not complete leaves no file and changes none, one that cannot be written says
// why, and failed pages are named at the end.
#include "platform/TabStrip.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"

#include "support/FailingPagePdf.h"
#include "support/HostilePdfs.h"
#include "support/PrintedPdf.h"
#include "support/WindowPrintFixture.h"
#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageRanges>
#include <QPageSize>
#include <QProgressDialog>
#include <QPushButton>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// Each sheet of the printed PDF at `path` shows the colour expected of it at its centre.
void ExpectSheetColours(const QString& path, const std::vector<QColor>& expected)
{
    // ASSERT_EQ here returns only from this helper, not from the calling test, so a count mismatch
    // skips the per-sheet checks while the test runs on. Checking the count first also keeps the
    // loop from indexing past either vector.
    const std::vector<QColor> centres = SheetCentres(path);
    ASSERT_EQ(centres.size(), expected.size());
    for (size_t i = 0; i < centres.size(); ++i)
        EXPECT_TRUE(SameColour(centres[i], expected[i], 24)) << "sheet " << i << " is " << centres[i].name().toStdString();
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as an empty array. A test comparing against
    // bytes read earlier therefore sees a deleted file as changed, unless that file was empty
    // before.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The width and height of what is not white on a sheet.
QSize InkedSize(const QImage& sheet)
{
    const QRect inked = InkedRect(sheet);
    // An invalid QSize, -1 by -1, stands for a sheet with no ink. Its isEmpty() is true, which the
    // failed-page check below relies on.
    return inked.isEmpty() ? QSize() : inked.size();
}

// Files this process writes may grow to `bytes` at most while it lives: a write past that fails with
// EFBIG, as one fails on a full disk with ENOSPC, and the signal that would end the process is ignored.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        // getrlimit keeps both the soft and the hard limit. Only the soft one is lowered, so the
        // destructor can raise it back again.
        getrlimit(RLIMIT_FSIZE, &before);
        // SIGXFSZ is ignored before the limit drops, so no write in between can end the process.
        // With the signal ignored, a write past the limit fails with EFBIG instead.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        // The limit is lifted before the old handler returns. No write can then raise SIGXFSZ
        // while its default action, ending the process, is back in place.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }
    // A copy would restore the limit and the handler a second time when it is destroyed.
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    // The soft and hard limits as they were. The constructor fills them through getrlimit and the
    // destructor puts them back.
    rlimit before{};
    // The handler that std::signal returned for SIGXFSZ, put back on destruction.
    void (*previousHandler)(int) = nullptr;
};

using WindowPrintTest = WindowPrintFixture;

TEST_F(WindowPrintTest, EveryPageIsPrintedWithItsContentNotOnlyThoseOnScreen)
{
    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    start(colours);
    const auto tab = ShownTab(*window);
    // At start only the pages near the view have bitmaps. Since page 5 (index 4) lacks one, its
    // sheet's colour can only come from the job rendering that page itself.
    ASSERT_FALSE(tab->pages[4].hasBitmap) << "the last page is not on screen";
    const QString output = folder.filePath(QStringLiteral("all.pdf"));
    print(output);
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<QImage> sheets = PrintedSheets(output);
    ASSERT_EQ(sheets.size(), colours.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(sheets[i].isNull());
        // The centre pixel lies far from the sheet's edges and margins, so it samples the page's
        // fill. SameColour is given 24 as its allowance.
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
        // Ranges are 1-based: pages 2 and 3 are indices 1 and 2, green and blue, and they must
        // come out in that order on exactly two sheets.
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
    // Starting at -1, the first gray only has to exceed 15. Each later gray must be more than 16
    // above the one before, so grays that are equal or close fail.
    int darker = -1;
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(i);
        const QColor centre = sheets[i].pixelColor(sheets[i].width() / 2, sheets[i].height() / 2);
        // Equal red, green and blue show that the sheet holds a gray and not a tinted colour.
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
            // An ASSERT inside this setup lambda returns from the lambda only. It checks that the
            // copies counted below come from the job and not from the printer.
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
        // Maps a page and a copy to its sheet. Collated, page 0 copy 1 is sheet 0*... that is,
        // 1*2+0 = 2 (red, green, red, green). Side by side it is 0*2+1 = 1 (red, red, green,
        // green).
        const auto sheetOf = [&](size_t page, size_t copy) { return c.collate ? copy * 2 + page : page * 2 + copy; };
        for (size_t page = 0; page < 2; ++page) {
            // A zero object would mean the sheet has no image. Two zeros would also make the
            // equality below pass without any image.
            EXPECT_NE(images[sheetOf(page, 0)].object, 0);
            EXPECT_EQ(images[sheetOf(page, 0)].object, images[sheetOf(page, 1)].object) << "page " << page;
        }
        // The two pages must have different image objects, so the sharing checked above holds per
        // page and is not one image for all.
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
        // Index q is sampled at x[q % 2] and y[q / 2] in the loop below, which gives this order.
        std::vector<QColor> quadrants; // top left, top right, bottom left, bottom right
        bool landscape;
    };
    const Expected upright{{Qt::red, Qt::green, Qt::blue, Qt::black}, false};
    const Expected green{{QColor(0, 128, 0), QColor(0, 128, 0), QColor(0, 128, 0), QColor(0, 128, 0)}, false};
    const Expected blue{{Qt::blue, Qt::blue, Qt::blue, Qt::blue}, false};
    // The 300 by 400 page turned 90 degrees inks a 400 by 300 box, so its sheet reads as
    // landscape.
    const Expected turned{{Qt::blue, Qt::red, Qt::black, Qt::green}, true}; // clockwise
    const Expected blank{{}, false};
    // One entry per fixture page, in the same order as `pages`.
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
        // Two copies of seven pages give fourteen sheets.
        ASSERT_EQ(sheets.size(), 2 * pages.size());
        for (size_t i = 0; i < sheets.size(); ++i) {
            // For sheet 9, collated, the page is 9 % 7 = 2 (blank). Side by side it is 9 / 2 = 4
            // (blue).
            const size_t page = collate ? i % pages.size() : i / 2;
            SCOPED_TRACE(testing::Message() << "sheet " << i << ", page " << page);
            const Expected& want = expected[page];
            const QRect inked = InkedRect(sheets[i]);
            if (want.quadrants.empty()) {
                EXPECT_TRUE(inked.isEmpty()) << "a blank page's sheet is blank";
                continue;
            }
            ASSERT_FALSE(inked.isEmpty());
            // A turned page inks wider than tall, an upright one taller than wide.
            EXPECT_EQ(inked.width() > inked.height(), want.landscape);
            // The quarter points of the inked box are the centres of its four quadrants, away from
            // the lines that divide them.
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
        // Every case writes the same file. It is not an open document, so each job may replace the
        // previous case's output.
        const QString output = folder.filePath(QStringLiteral("reversed.pdf"));
        print(output, [&](QPrinter& printer) {
            QPageRanges ranges;
            ranges.addRange(c.range.first, c.range.second);
            printer.setPageRanges(ranges);
            printer.setPageOrder(QPrinter::LastPageFirst); // the dialog's "Reverse"
            printer.setCopyCount(c.copies);
            // Reversing collated copies reverses each copy on its own: pages 1 and 2 twice give
            // green, red, green, red.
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
        // 287 is about 4.3% under 300. The upper bound of 300.5 leaves room for rounding only, so
        // no page is rendered finer than the printer's resolution, whether it was enlarged like
        // the tiny page or shrunk like the large one.
        EXPECT_GE(sheets[i].pixelsPerInch, 287); // within one of the scale's steps
        EXPECT_LE(sheets[i].pixelsPerInch, 300.5);
    }
}

TEST_F(WindowPrintTest, ALandscapePageOnPortraitPaperIsCentredWithEqualBands)
{
    // A 600 by 300 point page, twice as wide as it is tall.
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
    // Along the centre column, top and bottom become the first and last rows that read as red.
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
    // Even at A4's full 595-point width, the page is only 297.5 points tall. That leaves bands of
    // about 272 points each, near a third of 842, so a fifth is a safe floor.
    EXPECT_GT(bandAbove, sheet.height() / 5) << "a wide page leaves a band above";
    // The 2-pixel slack allows for rounding of the page's position on the sheet.
    EXPECT_NEAR(bandAbove, bandBelow, 2);
}

TEST_F(WindowPrintTest, AJobIntoAnOpenDocumentIsRefusedAndTheDocumentKeepsItsBytes)
{
    const QString other = folder.filePath(QStringLiteral("other.pdf"));
    WritePagesPdf(QFile::encodeName(other).toStdString(), {Qt::blue, Qt::blue}, {0, 0, 300, 400});
    start({Qt::red, Qt::green});
    const QString document = folder.filePath(QStringLiteral("doc.pdf"));
    // The other document opens in a second tab. Selecting the first tab again makes doc.pdf the
    // shown document, the one that gets printed.
    openAnother(other, 2); // the printed document is the first tab's
    window->elements().Tabs->setSelectedItem(window->elements().Tabs->itemAt(0));
    // Printing waits until the shown tab has both its pages and the visible pages have settled.
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 2) && VisiblePagesSettled(*window); }));

    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("sub"))));
    // QFile::link makes a symbolic link on Unix, while ::link below makes a hard link. A hard link
    // shares the other file's inode, so only the file's identity, not its path, matches the open
    // document.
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
    // These bytes are read before any job, so each case can show that its refusal left both files
    // untouched.
    const QByteArray documentBytes = FileBytes(document), otherBytes = FileBytes(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print(c.output);
        QString message;
        // takeMessage is called inside the predicate, so the message is kept once it appears. The
        // wait gives up after 20000 ms.
        ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }, 20000))
            << "the refusal is told";
        EXPECT_TRUE(message.contains(QLatin1String(c.named))) << message.toStdString();
        EXPECT_EQ(FileBytes(document), documentBytes);
        EXPECT_EQ(FileBytes(other), otherBytes);
        EXPECT_TRUE(printButton()->isEnabled());
    }
    // After all five refusals the folder holds only the files set up above, so nothing else
    // appeared.
    EXPECT_EQ(FolderNames(folder.path()),
              (QStringList{"doc.pdf", "hard.pdf", "link.pdf", "other.pdf"})) << "nothing was written beside them";

    // The documents still show their pages after the refusals, and a new file is printed as usual.
    const QString fresh = folder.filePath(QStringLiteral("sub/fresh.pdf"));
    // doc.pdf has two pages, red and green, so the new file must carry two sheets.
    print(fresh);
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    EXPECT_EQ(PrintedSheets(fresh).size(), 2u);
    EXPECT_TRUE(takeMessage().isEmpty());
}

TEST_F(WindowPrintTest, PagesThatFailAreNamedAtTheEndAndAJobWithoutAnyPageSendsNothing)
{
    const QString mixed = folder.filePath(QStringLiteral("mixed.pdf"));
    // The last argument makes the second page, index 1, the one that fails, so the message should
    // name page 2.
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
    // The trailing space keeps "page 20" and the like from matching.
    EXPECT_TRUE(message.contains(QLatin1String("page 2 "))) << message.toStdString();
    EXPECT_EQ(icon, QMessageBox::Warning) << "a page came out blank";
    // No "1" anywhere in the message rules out naming page 1, which printed.
    EXPECT_FALSE(message.contains(QLatin1String("1"))) << message.toStdString();
    // No message box remains after the one that was taken, so the pages are not reported one box
    // each.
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
    // Sixty pages at 300 dpi keep the job running past its first sheet, which leaves time to
    // interrupt it.
    start(std::vector<QColor>(60, Qt::darkBlue));
    const QString earlier = folder.filePath(QStringLiteral("earlier.pdf"));
    const QString absent = folder.filePath(QStringLiteral("absent.pdf"));
    // earlier.pdf exists before any job. The first and last cases print onto it, and it must keep
    // these bytes.
    WriteBytes(QFile::encodeName(earlier).toStdString(), "an earlier file the user chose to overwrite");
    const QByteArray earlierBytes = FileBytes(earlier);
    // The names are taken after earlier.pdf is written, so every case must leave exactly these.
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
        // A window torn down by an earlier case is started again, so that every later case has
        // one.
        if (!window)
            start(std::vector<QColor>(60, Qt::darkBlue));
        print(c.output, [](QPrinter& printer) { printer.setResolution(300); });
        // The interrupt comes only once the job is under way, not before it starts.
        QProgressDialog* progress = progressAfterFirstSheet();
        ASSERT_NE(progress, nullptr);
        c.interrupt(*progress); // as a person presses it
        // After a teardown there is no window left to ask, so only the files are checked.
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
            // The limit lives in this block. It is lifted before the checks below, and also when
            // the ASSERT returns early, because the destructor runs either way.
            std::optional<ScopedFileSizeLimit> limit;
            if (c.fileSizeLimit != 0)
                limit.emplace(c.fileSizeLimit);
            print(c.output, [](QPrinter& printer) { printer.setResolution(300); });
            ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }, 20000));
        }
        EXPECT_TRUE(message.contains(QLatin1String("could not be written"))) << message.toStdString();
        // strerror gives the system's text for the errno in the local encoding, and the message
        // must quote that text.
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(c.reason)))) << message.toStdString();
        // Neither a partial full.pdf nor a "gone" folder remains. doc.pdf is the shown document.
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
    // The refusal is told as a message once the job is done, and the file is never created.
    ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }));
    EXPECT_TRUE(message.contains(QLatin1String("leave no page to print"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(printButton()->isEnabled());
}

TEST_F(WindowPrintTest, TheJobKeepsTheRotationItStartedWith)
{
    start(std::vector<QColor>(40, Qt::red));
    const QString output = folder.filePath(QStringLiteral("rotated.pdf"));
    print(output, [](QPrinter& printer) { printer.setResolution(300); });
    // Waiting for the first sheet puts the rotation inside the running job.
    ASSERT_NE(progressAfterFirstSheet(), nullptr);
    window->elements().RotateButton->click(); // the view turns while the job runs
    // The shown tab now records a rotation of 90, so the view did turn.
    ASSERT_EQ(ShownTab(*window)->rotation, 90);
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    const std::vector<QImage> sheets = PrintedSheets(output);
    ASSERT_EQ(sheets.size(), 40u);
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Upright pages ink taller than wide. A sheet printed with the new rotation would ink
        // wider than tall.
        const QSize page = InkedSize(sheets[i]);
        EXPECT_GT(page.height(), page.width()) << "sheet " << i << " carries the upright page";
    }
}

} // namespace
