// Printing to a printer queue of a CUPS scheduler the test runs itself: the pages, order and copies
// chosen in the real print dialog reach the printer as chosen, with every other job option the dialog
// set; when the printer does not take the job the user is told why; and once the complete job goes to
// the printer, nothing offers to stop it, and it holds no room of the page bitmaps while the printer takes
// it. A stand-in `lp` on PATH records what the job hands over.
#include "render/BitmapCache.h"
#include "viewer/PageView.h"
#include "viewer/PrintRequest.h"
#include "viewer/PrinterChoices.h"

#include "support/FailingPagePdf.h"
#include "support/PrintedPdf.h"
#include "support/PrivateCups.h"
#include "support/ScopedEnvironment.h"
#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// Records its arguments one a line and copies the job's file beside itself; waits while a file "hold"
// lies there, then fails with the text of a file "refuse" when there is one.
constexpr const char* StandInLp = R"(#!/bin/sh
dir=$(dirname "$0")
for last; do :; done
cp "$last" "$dir/job.pdf"
printf '%s\n' "$@" > "$dir/arguments.part" && mv "$dir/arguments.part" "$dir/arguments"
while [ -e "$dir/hold" ]; do sleep 0.05; done
if [ -e "$dir/refuse" ]; then cat "$dir/refuse" >&2; exit 1; fi
exit 0
)";

// Chooses the odd pages from `from` to `to` in the print dialog, as a person sets them.
void ChooseOddPages(QPrintDialog& dialog, int from, int to)
{
    // The range button is checked before the spin boxes are set, as a person would do it, and the
    // page set is picked by its visible label rather than by a fixed index, so the choice follows
    // the dialog's own text.
    dialog.findChild<QRadioButton*>(QStringLiteral("printRange"))->setChecked(true);
    dialog.findChild<QSpinBox*>(QStringLiteral("from"))->setValue(from);
    dialog.findChild<QSpinBox*>(QStringLiteral("to"))->setValue(to);
    QComboBox* pageSet = dialog.findChild<QComboBox*>(QStringLiteral("pageSetCombo"));
    pageSet->setCurrentIndex(pageSet->findText(QStringLiteral("Odd Pages")));
}

// Where Qt's print dialog keeps the job options it sets for a CUPS queue.
constexpr auto CupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Each test gets its own temporary folder holding the lp script and a five-page document, plus a
// fresh window showing that document; only the CUPS scheduler is shared by the whole suite.
class WindowPrinterQueueTest : public ::testing::Test {
protected:
    // The scheduler starts once for all tests; Start returns an empty string when it is ready and
    // a reason otherwise, which SetUp then gives when it skips each test.
    static void SetUpTestSuite()
    {
        cups = new PrivateCups();
        unavailable = cups->Start();
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared after deletion so no dangling static outlives the suite.
        delete cups;
        cups = nullptr;
    }

    void SetUp() override
    {
        // The skip comes before anything else, so without a scheduler no window is made and
        // TearDown finds a null window.
        if (!unavailable.isEmpty())
            GTEST_SKIP() << "no printer queue of the test's own: " << unavailable.toStdString();
        ASSERT_TRUE(folder.isValid());
        QFile lp(folder.filePath(QStringLiteral("lp")));
        ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
        lp.write(StandInLp);
        lp.close();
        // Owner read, write and execute rights let the shell run the script when PATH leads to it;
        // the rights are set only after the text is written and the file closed.
        lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString document = folder.filePath(QStringLiteral("doc.pdf"));
        // The document has one page per entry of colours, each 300 by 400, so the tests know
        // printed pages by their centre colour: page 1 red, 2 green, 3 blue, 4 yellow, 5 magenta.
        WritePagesPdf(QFile::encodeName(document).toStdString(), colours, {0, 0, 300, 400});
        window = StartWindow(document);
        // Printing only starts once the tab shows all five pages and they have settled, so every
        // test begins from a loaded document.
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 5) && VisiblePagesSettled(*window); }));
    }

    void TearDown() override
    {
        // Print dialogs still open, for instance after a failed assertion, are closed while the
        // window still exists; the null check covers a SetUp that skipped or failed before the
        // window was made.
        if (window)
            window->printDialogs().CloseAll();
    }

    // The test folder comes first on PATH, so a search for lp finds the StandInLp script before
    // any installed lp.
    std::string standInPath() const { return (QFile::encodeName(folder.path()) + ':' + qgetenv("PATH")).toStdString(); }

    // Prints to the queue; `setUp` makes the choices on the printer, or in the dialog, first.
    void print(const std::function<void(PrintRequest&)>& setUp = {})
    {
        // The chooser takes the place of the interactive dialog: it aims at the test's queue
        // first, so setUp can still change the printer, then answers with whether the printer
        // still has native output, which is false if setUp switched to file output.
        window->printDialogs().setChooser([=](PrintRequest& request, PrintDialogs::Answer answer) {
            request.printer().setPrinterName(QString::fromLatin1(PrivateCups::QueueName));
            if (setUp)
                setUp(request);
            answer(request.printer().outputFormat() == QPrinter::NativeFormat);
        });
        // The chooser captures setUp by copy because it may run after print has returned.
        window->findChild<QAbstractButton*>(QStringLiteral("PrintButton"))->click();
    }

    // Before the print button is clicked there is no request, so this is false; it becomes true
    // only once a request exists and has stopped printing.
    bool printDone() { return window->printRequest() && !window->printRequest()->isPrinting(); }

    QString takeMessage(QMessageBox::Icon* icon = nullptr) { return TakeMessage(*window, icon); }

    // Leaves the file `name`, holding `text`, beside the stand-in lp: "hold" makes it wait, "refuse" fail.
    void placeForStandIn(const char* name, const QByteArray& text = {})
    {
        // WriteOnly creates or truncates the file; an empty one is enough for "hold" because the
        // script only tests whether it exists, and the file closes as the QFile leaves scope.
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A short write fails the test, so "refuse" never holds a partial reason.
        ASSERT_EQ(file.write(text), text.size());
    }
    // Returns false when the file is absent; the tests assert it where the script must be released
    // from waiting.
    bool removeForStandIn(const char* name) { return QFile::remove(folder.filePath(QString::fromLatin1(name))); }

    // Asks to close the window while the job is being sent, and answers "Close when sent".
    void closeWhenSent()
    {
        // The window refuses to close while a job is being sent and asks a question instead.
        EXPECT_FALSE(window->close());
        QMessageBox* question = nullptr;
        // The last visible message box among the window's children is taken as that question.
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible())
                question = box;
        ASSERT_NE(question, nullptr);
        QAbstractButton* close = nullptr;
        for (QAbstractButton* button : question->buttons())
            if (button->text() == QStringLiteral("Close when sent"))
                close = button;
        ASSERT_NE(close, nullptr) << "the question offers to close once the job is sent";
        close->click();
    }

    QStringList lpArguments() const
    {
        // A missing file means lp has not been called yet; the script renames a finished ".part"
        // file into place, so a file that exists is always complete.
        QFile file(folder.filePath(QStringLiteral("arguments")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Each argument sits on its own line with a trailing newline, so "-d\nLirvoTest\n" splits
        // into "-d", "LirvoTest" and an empty last item that removeLast drops.
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeLast();
        return lines;
    }

    // Static inline members are shared by every test in the suite and need no definition outside
    // the class.
    static inline PrivateCups* cups = nullptr;
    static inline QString unavailable;
    // Its size, five, is also the number of sheets expected when the whole document is sent.
    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    QTemporaryDir folder;
    // Declared after folder, the window is destroyed first, before the temporary folder and its
    // files go.
    std::unique_ptr<MainWindow> window;
};

// The page range, odd set and reverse order are applied while the job is rendered, so the printer
// gets only pages 5 and 3 in that order, while copies, collation and the extra options travel as
// lp arguments.
TEST_F(WindowPrinterQueueTest, TheDialogsChoicesReachThePrinter)
{
    const ScopedEnvironment path("PATH", standInPath());
    print([&](PrintRequest& request) {
        QPrinter& printer = request.printer();
        // The dialog works on the request's own printer, so accepting it writes the choices into
        // the printer that is sent to.
        QPrintDialog dialog(&printer, window.get());
        // The limits match the five-page document, so the spin boxes accept 2 to 5.
        dialog.setMinMax(1, 5);
        dialog.show();
        // Pages 2 to 5, odd ones, last first, two collated copies: as a person sets them.
        ChooseOddPages(dialog, 2, 5);
        dialog.findChild<QCheckBox*>(QStringLiteral("reverse"))->setChecked(true);
        dialog.findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(2);
        dialog.findChild<QCheckBox*>(QStringLiteral("collate"))->setChecked(true);
        dialog.accept();
        // What the dialog's Options and the printer's Properties set beside them.
        QStringList options = printer.printEngine()->property(CupsOptionsProperty).toStringList();
        // A value with a space and quotes checks quoting: it must reach lp as job-billing="Dept 7
        // \"A\"".
        options << QStringLiteral("number-up") << QStringLiteral("2") << QStringLiteral("job-billing")
                << QStringLiteral("Dept 7 \"A\"");
        printer.printEngine()->setProperty(CupsOptionsProperty, options);
    });
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    // No message after printing means the job went through.
    EXPECT_TRUE(takeMessage().isEmpty());

    // Odd page numbers of 2 to 5 are 3 and 5; last first. The printer makes the copies.
    const std::vector<QColor> sheets = SheetCentres(folder.filePath(QStringLiteral("job.pdf")));
    // Two copies were asked for, but the file holds a single copy because the copies are left to
    // the printer.
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_TRUE(SameColour(sheets[0], Qt::magenta, 24)) << sheets[0].name().toStdString();
    EXPECT_TRUE(SameColour(sheets[1], Qt::blue, 24)) << sheets[1].name().toStdString();

    const QStringList arguments = lpArguments();
    const QString joined = arguments.join(u' ');
    // Arguments are joined with spaces, so "-d LirvoTest" matches the two recorded lines "-d" and
    // "LirvoTest".
    for (const QString& expected : {QStringLiteral("-d LirvoTest"), QStringLiteral("-n 2"),
                                    QStringLiteral("-o collate=true"), QStringLiteral("-o number-up=2"),
                                    QStringLiteral("-o job-billing=\"Dept 7 \\\"A\\\"\""),
                                    QStringLiteral("-o job-sheets=none,none")})
        EXPECT_TRUE(joined.contains(expected)) << expected.toStdString() << " in " << joined.toStdString();
    // Page choices were already applied to the rendered pages; page-set or page-ranges options
    // passed to lp as well would filter the pages a second time.
    for (const QString& argument : arguments)
        EXPECT_FALSE(argument.startsWith(QLatin1String("page-"))) << "applied by the job, not again: "
                                                                  << argument.toStdString();
}

TEST_F(WindowPrinterQueueTest, TheJobReadsThePagesTheDialogLeftForTheQueue)
{
    const auto ranges = [](const char* text) { return QPageRanges::fromString(QString::fromLatin1(text)); };
    struct Case {
        const char* name;
        QPageRanges printerRanges; // "Pages from … to …"
        QStringList options;       // as the dialog leaves them for CUPS
        PageChoice expected;
        std::vector<PrinterJobOption> passedOn;
    } cases[] = {
        {"odd pages of all", {}, {"page-set", "odd", "number-up", "2"}, {{}, PageSet::Odd}, {{"number-up", "2"}}},
        // The dialog swaps odd and even for a range that starts on an even page.
        {"odd pages from 2 to 5", ranges("2-5"), {"page-set", "even"}, {ranges("2-5"), PageSet::Odd}, {}},
        {"even pages from 3 to 6", ranges("3-6"), {"page-set", "even"}, {ranges("3-6"), PageSet::Even}, {}},
        {"the free list of pages", {}, {"job-priority", "80", "page-ranges", "1-2,5", "page-set", "even"},
         {ranges("1-2,5"), PageSet::Even}, {{"job-priority", "80"}}},
    };
    // In the second case positions 2 and 4 of the range 2-5 are pages 3 and 5, so CUPS "even"
    // means odd pages; in the third, starting on page 3, positions 2 and 4 are pages 4 and 6, so
    // "even" stays even.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer;
        printer.setPrinterName(QString::fromLatin1(PrivateCups::QueueName));
        // The queue name must yield native output, so the options property reaches the CUPS engine
        // rather than a PDF engine.
        ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
        printer.setPageRanges(c.printerRanges); // as the dialog sets them
        // An empty range list means all pages, as the dialog leaves it; the last case's
        // page-ranges then come only from the options.
        printer.setPrintRange(c.printerRanges.isEmpty() ? QPrinter::AllPages : QPrinter::PageRange);
        printer.printEngine()->setProperty(CupsOptionsProperty, c.options);
        const PrinterChoices choices = ReadPrinterChoices(printer);
        EXPECT_EQ(choices.pages.ranges, c.expected.ranges) << choices.pages.ranges.toString().toStdString();
        EXPECT_EQ(choices.pages.set, c.expected.set);
        // Only options not about pages are passed on: page-set and page-ranges are consumed, while
        // number-up and job-priority remain.
        EXPECT_EQ(choices.jobOptions, c.passedOn);
    }
}

TEST_F(WindowPrinterQueueTest, TheUserIsToldWhyThePrinterDidNotTakeTheJob)
{
    // A PATH naming only an empty folder means no lp can be found anywhere.
    QTemporaryDir empty;
    struct Case {
        const char* name;
        std::string path;
        bool rejecting;
        const char* told;
    } cases[] = {
        {"the queue does not accept jobs", qgetenv("PATH").toStdString(), true, "not accepting jobs"},
        {"no lp command", QFile::encodeName(empty.path()).toStdString(), false, "cups-client"},
    };
    const QString queue = QString::fromLatin1(PrivateCups::QueueName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rejecting) {
            // The queue is made to refuse jobs and is re-enabled after the case, so later cases
            // and tests find it accepting.
            ASSERT_TRUE(cups->Administer(QStringLiteral("cupsreject"), {queue}));
        }
        {
            const ScopedEnvironment path("PATH", c.path);
            print();
            QString message;
            // The condition fills message as it polls and stops at the first non-empty message
            // once printing has ended.
            ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }));
            EXPECT_TRUE(message.contains(QLatin1String("could not be sent to the printer"))) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.told))) << message.toStdString();
            // The reason is given without lp's own prefix, and a reason that already ends in a
            // full stop gets no second one.
            EXPECT_FALSE(message.contains(QLatin1String("lp:"))) << "no program path: " << message.toStdString();
            EXPECT_FALSE(message.contains(QLatin1String(".."))) << message.toStdString();
        }
        if (c.rejecting) {
            ASSERT_TRUE(cups->Administer(QStringLiteral("cupsaccept"), {queue}));
        }
    }
}

TEST_F(WindowPrinterQueueTest, ThePrintersReasonIsShownOnceInItsOwnWords)
{
    const ScopedEnvironment path("PATH", standInPath());
    struct Case {
        const char* errorOutput;
        const char* shown;
    } cases[] = {
        {"/usr/bin/lp: Destination \"x\" is not accepting jobs.\n", ": Destination \"x\" is not accepting jobs."},
        {"/usr/bin/lp: Error - The printer or class does not exist.\n", ": The printer or class does not exist."},
        {"lp: Error - no default destination available.\n", ": no default destination available."},
        {"", ": lp ended with code 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorOutput);
        // The file's text becomes lp's error output and exit code 1; writing it again on each pass
        // truncates the previous reason.
        ASSERT_NO_FATAL_FAILURE(placeForStandIn("refuse", c.errorOutput));
        print();
        QString message;
        ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }));
        // The program path and an "Error - " prefix are dropped along with the newline, for
        // example "/usr/bin/lp: Error - The printer or class does not exist.\n" is shown ending ":
        // The printer or class does not exist."; empty error output falls back to the exit code.
        EXPECT_TRUE(message.endsWith(QString::fromUtf8(c.shown))) << message.toStdString();
        // Exactly one ": " shows the reason is joined into the message once.
        EXPECT_EQ(message.count(QStringLiteral(": ")), 1) << message.toStdString();
    }
}

// Five pages on two-sided paper form sheets 1|2, 3|4 and 5 with a blank back; last-first reverses
// the sheets, giving 5, blank, 3, 4, 1, 2, while each front keeps its own back.
TEST_F(WindowPrinterQueueTest, TwoSidedReverseStacksTheSheetsNotThePages)
{
    const ScopedEnvironment path("PATH", standInPath());
    const QColor white = Qt::white;
    struct Case {
        const char* name;
        QPrinter::DuplexMode duplex;
        std::pair<int, int> range;
        std::vector<QColor> expected; // the job file's pages: the sheets' fronts and backs in turn
        const char* sides;
    } cases[] = {
        {"two-sided, five pages: 5|blank, 3|4, 1|2", QPrinter::DuplexLongSide, {1, 5},
         {Qt::magenta, white, Qt::blue, Qt::yellow, Qt::red, Qt::green}, "sides=two-sided-long-edge"},
        {"two-sided, four pages: 3|4, 1|2", QPrinter::DuplexShortSide, {1, 4},
         {Qt::blue, Qt::yellow, Qt::red, Qt::green}, "sides=two-sided-short-edge"},
        {"one-sided: last page first", QPrinter::DuplexNone, {1, 5},
         {Qt::magenta, Qt::yellow, Qt::blue, Qt::green, Qt::red}, "sides=one-sided"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print([&](PrintRequest& request) {
            QPrinter& printer = request.printer();
            printer.setPrinterName(QString::fromLatin1(PrivateCups::TwoSidedQueueName));
            // Colour output keeps the pages' colours apart for the sheet-centre checks.
            printer.setColorMode(QPrinter::Color);
            QPageRanges ranges;
            ranges.addRange(c.range.first, c.range.second);
            printer.setPageRanges(ranges);
            printer.setPrintRange(QPrinter::PageRange);
            printer.setPageOrder(QPrinter::LastPageFirst);
            printer.setDuplex(c.duplex);
            // The duplex setting can be dropped by a printer that cannot print on both sides; the
            // assertion confirms the two-sided queue kept it.
            ASSERT_EQ(printer.duplex(), c.duplex) << "the printer prints on both sides";
        });
        ASSERT_TRUE(WaitFor([&] { return printDone(); }));
        EXPECT_TRUE(takeMessage().isEmpty());
        const std::vector<QColor> sheets = SheetCentres(folder.filePath(QStringLiteral("job.pdf")));
        ASSERT_EQ(sheets.size(), c.expected.size());
        for (size_t i = 0; i < sheets.size(); ++i)
            EXPECT_TRUE(SameColour(sheets[i], c.expected[i], 24)) << "side " << i << " is " << sheets[i].name().toStdString();
        // Each argument is its own recorded line, so the sides option must match a whole line.
        EXPECT_TRUE(lpArguments().contains(QLatin1String(c.sides))) << lpArguments().join(u' ').toStdString();
    }
}

TEST_F(WindowPrinterQueueTest, APageChoiceThatLeavesNoPageIsToldAndSendsNothing)
{
    const ScopedEnvironment path("PATH", standInPath());
    print([&](PrintRequest& request) {
        QPrintDialog dialog(&request.printer(), window.get());
        dialog.setMinMax(1, 5);
        dialog.show();
        // Page 2 is even, so an odd set of the range 2 to 2 leaves no page at all.
        ChooseOddPages(dialog, 2, 2); // page 2 alone, odd pages only
        dialog.accept();
    });
    QString message;
    ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage()).isEmpty(); }));
    EXPECT_TRUE(message.contains(QLatin1String("leave no page to print"))) << message.toStdString();
    // No arguments file means lp was never called.
    EXPECT_TRUE(lpArguments().isEmpty()) << "nothing went to the printer";
}

TEST_F(WindowPrinterQueueTest, OnceTheJobGoesToThePrinterNothingOffersToStopIt)
{
    const ScopedEnvironment path("PATH", standInPath());
    // With "hold" in place the script records the job and then waits, keeping the job in hand-off
    // until the file is removed.
    ASSERT_NO_FATAL_FAILURE(placeForStandIn("hold"));
    print();
    // The script copies the job file before writing its arguments, so once they appear lp holds
    // the complete job.
    ASSERT_TRUE(WaitFor([&] { return !lpArguments().isEmpty(); })) << "lp has the job";

    QProgressDialog* progress = window->findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->labelText().contains(QLatin1String("Sending"))) << progress->labelText().toStdString();
    for (const QPushButton* button : progress->findChildren<QPushButton*>())
        EXPECT_NE(button->text(), QStringLiteral("Cancel")) << "no Cancel it cannot keep";
    ASSERT_TRUE(WaitFor([&] { return progress->isVisible(); }));
    // Neither close nor Escape hides the progress dialog; Escape instead changes its label to say
    // the job can no longer be stopped.
    EXPECT_FALSE(progress->close()) << "its close button does not seem to stop the job";
    QTest::keyClick(progress, Qt::Key_Escape);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->labelText().contains(QLatin1String("can no longer be stopped")))
        << progress->labelText().toStdString();

    // The box is searched for on each call because it goes away once answered.
    const auto question = [&] {
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    EXPECT_FALSE(window->close());
    ASSERT_NE(question(), nullptr);
    EXPECT_TRUE(question()->text().contains(QLatin1String("can no longer be stopped"))) << question()->text().toStdString();
    for (const QAbstractButton* button : question()->buttons())
        EXPECT_FALSE(button->text().contains(QLatin1String("Stop"))) << button->text().toStdString();
    ASSERT_NE(question()->defaultButton(), nullptr);
    // The default button keeps the window open, so pressing Return dismisses the question without
    // closing anything.
    EXPECT_EQ(question()->defaultButton()->text(), QStringLiteral("Keep the window open")) << "Enter loses nothing";
    QTest::keyClick(question(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return question() == nullptr; }));
    EXPECT_TRUE(window->isVisible());

    closeWhenSent();
    // The pause gives a wrong close time to happen before the window is checked.
    QTest::qWait(100);
    EXPECT_TRUE(window->isVisible()) << "the window waits for the printer";
    // Removing "hold" lets the script exit 0, and only then does the window close by itself.
    ASSERT_TRUE(removeForStandIn("hold"));
    EXPECT_TRUE(WaitFor([&] { return printDone() && !window->isVisible(); }));
    EXPECT_EQ(SheetCentres(folder.filePath(QStringLiteral("job.pdf"))).size(), colours.size());
}

TEST_F(WindowPrinterQueueTest, WhileThePrinterTakesTheJobItBorrowsNoRoomOfThePageBitmaps)
{
    const ScopedEnvironment path("PATH", standInPath());
    ASSERT_NO_FATAL_FAILURE(placeForStandIn("hold"));
    const BitmapCache& cache = window->pageView().bitmapCache();
    print();
    // Right after print the job has already borrowed cache room for the page it renders.
    ASSERT_GT(cache.lentBytes(), 0) << "the job borrows room for the page it renders";
    ASSERT_TRUE(WaitFor([&] { return !lpArguments().isEmpty(); })) << "lp has the job";
    // The script still holds the job, so the request is in its sending stage when the cache is
    // checked.
    ASSERT_TRUE(window->printRequest()->isSending());
    EXPECT_EQ(cache.lentBytes(), 0) << "its page images and the encoder's buffers went before the hand-off";
    ASSERT_TRUE(removeForStandIn("hold"));
    ASSERT_TRUE(WaitFor([&] { return printDone(); }));
    EXPECT_TRUE(takeMessage().isEmpty());
}

TEST_F(WindowPrinterQueueTest, AWindowToCloseWhenSentStaysToSayWhatWentWrongWithTheJob)
{
    const ScopedEnvironment path("PATH", standInPath());
    struct Case {
        const char* name;
        // With a failing page at index 1, the message names page 2, as pages are counted from 1
        // for the user.
        int failingPage;     // 0-based, of a document opened for the case; below 0: the window's own is printed
        const char* refusal; // what the stand-in lp says as it refuses the job; null: it takes the job
        const char* told;
        size_t sheetsHandedOver;
        const char* staysBecause;
    } cases[] = {
        {"the printer refuses the job", -1, "/usr/bin/lp: Destination \"LirvoTest\" is not accepting jobs.\n",
         "is not accepting jobs", 5, "nothing was sent: the window stays to say why"},
        {"a sheet comes out empty", 1, nullptr, "page 2 could not be printed", 3,
         "the job was sent, but with an empty sheet the user must learn of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a failing page opens a three-page document in a new tab; otherwise the
        // window's five-page document is printed.
        if (c.failingPage >= 0) {
            const QString mixed = folder.filePath(QStringLiteral("mixed.pdf"));
            ASSERT_NO_FATAL_FAILURE(WritePagesWithFailingPdf(mixed, {Qt::red, Qt::green, Qt::blue}, c.failingPage));
            window->OpenFileAsync(QFile::encodeName(mixed));
            ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 3) && VisiblePagesSettled(*window); }));
        }
        // The previous case's arguments file is removed, so the wait below sees only this job's
        // call.
        removeForStandIn("arguments"); // what lp was handed in the case before
        ASSERT_NO_FATAL_FAILURE(placeForStandIn("hold"));
        if (c.refusal) {
            ASSERT_NO_FATAL_FAILURE(placeForStandIn("refuse", c.refusal));
        }
        print();
        ASSERT_TRUE(WaitFor([&] { return !lpArguments().isEmpty(); })) << "lp has the job";
        closeWhenSent();
        ASSERT_TRUE(removeForStandIn("hold"));

        QString message;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ASSERT_TRUE(WaitFor([&] { return printDone() && !(message = takeMessage(&icon)).isEmpty(); }));
        EXPECT_TRUE(message.contains(QLatin1String(c.told))) << message.toStdString();
        EXPECT_EQ(icon, QMessageBox::Warning);
        // The pause gives a wrongful close time to happen before visibility is checked.
        QTest::qWait(50);
        ASSERT_TRUE(window->isVisible()) << c.staysBecause;
        // The refused job still shows five sheets because the script copies the file before it
        // reads "refuse"; the job with an empty sheet shows three.
        EXPECT_EQ(SheetCentres(folder.filePath(QStringLiteral("job.pdf"))).size(), c.sheetsHandedOver)
            << "the job went to lp whole";

        // The answer was for that job: the next one, which ends with nothing to say, leaves the window open
        // as well.
        if (c.refusal) {
            // Removing "refuse" lets the next print succeed.
            ASSERT_TRUE(removeForStandIn("refuse"));
        }
        TabStrip& strip = *window->elements().Tabs;
        // Selecting the first tab brings back the five-page document that the new tab had replaced
        // on screen.
        strip.setSelectedItem(strip.itemAt(0));
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 5) && VisiblePagesSettled(*window); }));
        print();
        ASSERT_TRUE(WaitFor([&] { return printDone(); }));
        QTest::qWait(50);
        EXPECT_TRUE(takeMessage().isEmpty());
        EXPECT_TRUE(window->isVisible());
    }
}

} // namespace
