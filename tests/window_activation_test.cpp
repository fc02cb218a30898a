// What the real window opens at start: the command-line path (made absolute when the window is
// constructed, opened when the tab strip first loads, only a PDF by its type) and the desktop
// entry's file activation (a file:// URI, opened without the type test when MuPDF can read it),
// whatever bytes the name holds.
#include "platform/DropPanel.h"

#include "support/ByteNamedTemporaryDir.h"
#include "support/OpenFiles.h"
#include "support/ReadableBytes.h"
#include "support/SourcesHarness.h"



#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Lirvo;
using namespace LirvoTest;
using namespace LirvoTest::Sources;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class WindowActivationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(folder.isValid());
        previousDirectory = QDir::currentPath();
        // The current directory as the process sees it, so relative arguments resolve against it.
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        root = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(previousDirectory); }

    QString path(const QString& name) const { return root + QLatin1Char('/') + name; }
    // The same as the file system's bytes, for names that are no UTF-8.
    QByteArray file(const QByteArray& name) const { return QFile::encodeName(root) + '/' + name; }

    static QByteArray FileUri(const QByteArray& localPath) { return "file://" + localPath.toPercentEncoding("/"); }

    // Shown once: the document named at start is opened, or the first tab stays empty.
    static void ExpectOneEmptyTab(const MainWindow& window)
    {
        Settle();
        EXPECT_FALSE(window.isLoading());
        EXPECT_EQ(window.elements().Tabs->count(), 1);
        ASSERT_NE(SelectedItem(window), nullptr);
        EXPECT_EQ(ShownTab(window), nullptr);
        EXPECT_EQ(SelectedItem(window)->header(), "New document");
        EXPECT_TRUE(window.elements().EmptyTabPanel->isVisible());
        EXPECT_EQ(window.DisplayPageCount(), 0);
    }

    static void ExpectOpenedInTheFirstTab(const MainWindow& window, const QString& title, int pages)
    {
        ASSERT_TRUE(WaitForLoadedDocument(window));
        Settle();
        EXPECT_EQ(window.elements().Tabs->count(), 1) << "the start's document fills the first tab";
        EXPECT_EQ(ShownTab(window)->title, title);
        EXPECT_EQ(SelectedItem(window)->header(), title);
        EXPECT_EQ(window.DisplayPageCount(), pages);
        EXPECT_EQ(window.DisplayPageNumber(), 1);
        EXPECT_FALSE(window.elements().EmptyTabPanel->isVisible());
    }

    ByteNamedTemporaryDir folder;
    QString previousDirectory;
    QString root;
};

TEST_F(WindowActivationTest, ARelativeCommandLinePathIsMadeAbsoluteAtConstructionAndOpenedOnShow)
{
    QDir(root).mkdir("sub");
    WriteColourPdf(QDir(root), "report.pdf", 3);
    ASSERT_TRUE(QDir::setCurrent(path("sub")));

    MainWindow window({"lirvo", "./../sub/../report.pdf", "ignored.pdf"});
    EXPECT_EQ(window.startPath(), file("report.pdf"));
    EXPECT_TRUE(window.startActivationFile().isEmpty());
    EXPECT_EQ(window.elements().Tabs->count(), 0) << "nothing opens before the tab strip loads";
    EXPECT_FALSE(window.isLoading());

    window.InitializeComponent();
    window.Activate();
    EXPECT_TRUE(window.startPath().isEmpty()) << "the first load of the strip takes the path";
    ExpectOpenedInTheFirstTab(window, "report.pdf", 3);
}

TEST_F(WindowActivationTest, NoOrAnEmptyFirstArgumentStoresNothing)
{
    for (const QByteArrayList& arguments : {QByteArrayList{"lirvo"}, QByteArrayList{"lirvo", ""}, QByteArrayList{"lirvo", "", "x.pdf"}}) {
        SCOPED_TRACE(arguments.join(',').toStdString());
        auto window = std::make_unique<MainWindow>(arguments);
        EXPECT_TRUE(window->startPath().isEmpty());
        EXPECT_TRUE(window->startActivationFile().isEmpty());
        window->InitializeComponent();
        window->Activate();
        ExpectOneEmptyTab(*window);
    }
}

TEST_F(WindowActivationTest, TheCommandLineOpensOnlyAReadablePdfByItsType)
{
    WriteColourPdf(QDir(root), "REPORT.PDF", 2);
    WriteColourPdf(QDir(root), "report.bin", 2);
    // Latin-1 names, no UTF-8; the first two read alike once decoded, told apart by their pages.
    ASSERT_EQ(::mkdir(file("d\xe9j\xe0").constData(), 0700), 0);
    WriteColourPdfFile(file("caf\xe9.pdf"), 3);
    WriteColourPdfFile(file("caf\xe8.pdf"), 5);
    WriteColourPdfFile(file("d\xe9j\xe0/\xff.PDF"), 4);
    WriteColourPdfFile(file("caf\xe9.bin"), 2);
    WriteBytes(path("notes.txt").toStdString(), "plain text\n");
    WriteBytes(path("broken.pdf").toStdString(), "%PDF-1.4\nthis is not a document\n");
    WriteBytes(path("empty.pdf").toStdString(), "");
    QDir(root).mkdir("folder.pdf");
    FifoGuard fifo(path("pipe.pdf"));
    ASSERT_TRUE(fifo.created());

    struct Case {
        QByteArray argument;
        QString title; // empty: nothing opens
        int pages;
    } cases[] = {
        {"REPORT.PDF", "REPORT.PDF", 2},
        {"caf\xe9.pdf", QStringLiteral("caf\uFFFD.pdf"), 3},
        {"caf\xe8.pdf", QStringLiteral("caf\uFFFD.pdf"), 5},
        {"d\xe9j\xe0/../d\xe9j\xe0/\xff.PDF", QStringLiteral("\uFFFD.PDF"), 4},
        {"caf\xe9.bin", {}, 0},
        {"missing.pdf", {}, 0},
        {"report.bin", {}, 0},
        {"notes.txt", {}, 0},
        {"broken.pdf", {}, 0},
        {"empty.pdf", {}, 0},
        {"folder.pdf", {}, 0},
        {"pipe.pdf", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Readable(c.argument));
        const auto window = StartWindow({"lirvo", c.argument});
        if (c.title.isEmpty()) {
            ExpectOneEmptyTab(*window);
            continue;
        }
        ExpectOpenedInTheFirstTab(*window, c.title, c.pages);
        EXPECT_TRUE(HoldsOpen(::getpid(), file(c.argument)));
    }
    EXPECT_FALSE(fifo.wasUnblocked()) << "the UI thread waited on the FIFO";
}

TEST_F(WindowActivationTest, AFileUriIsAFileActivationOpenedWithoutTheTypeTest)
{
    QDir(root).mkdir("My Files");
    const QByteArray spaced = QFile::encodeName(WriteColourPdf(QDir(path("My Files")), "Report 100% #1 ü.pdf", 2));
    const QByteArray bare = QFile::encodeName(WriteColourPdf(QDir(root), "document", 4)); // a PDF without any type
    ASSERT_EQ(::mkdir(file("d\xe9j\xe0").constData(), 0700), 0);
    const QByteArray latin = file("d\xe9j\xe0/caf\xe9 #two.pdf");
    WriteColourPdfFile(latin, 3);
    WriteColourPdfFile(file("d\xe9j\xe0/caf\xe8 #two.pdf"), 5); // reads alike once decoded
    struct Case {
        QByteArrayList arguments;
        QByteArray file;
        QString title;
        int pages;
    } cases[] = {
        {{"lirvo", FileUri(spaced)}, spaced, QStringLiteral("Report 100% #1 ü.pdf"), 2},
        {{"lirvo", FileUri(bare), "report.pdf"}, bare, "document", 4},
        {{"lirvo", "file://localhost" + bare.toPercentEncoding("/")}, bare, "document", 4},
        {{"lirvo", FileUri(latin)}, latin, QStringLiteral("caf\uFFFD #two.pdf"), 3},
        {{"lirvo", "file://" + latin.toPercentEncoding("/\xe9")}, latin, QStringLiteral("caf\uFFFD #two.pdf"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Readable(c.arguments.join(' ')));
        MainWindow window(c.arguments);
        EXPECT_EQ(window.startActivationFile(), c.file);
        EXPECT_TRUE(window.startPath().isEmpty()) << "the rest of the command line is not consulted";
        window.InitializeComponent();
        window.Activate();
        ExpectOpenedInTheFirstTab(window, c.title, c.pages);
        EXPECT_TRUE(HoldsOpen(::getpid(), c.file));
    }
}

TEST_F(WindowActivationTest, AFileActivationThatCannotBeOpenedLeavesTheEmptyTab)
{
    WriteBytes(path("notes").toStdString(), "plain text, no document\n");
    WriteColourPdf(QDir(root), "fine.pdf", 1);
    QDir(root).mkdir("folder.pdf");
    FifoGuard fifo(path("pipe.pdf"));
    ASSERT_TRUE(fifo.created());
    const QByteArrayList uris = {
        FileUri(file("notes")),
        FileUri(file("missing.pdf")),
        FileUri(file("folder.pdf")),
        FileUri(file("pipe.pdf")),
        "file://elsewhere.example" + file("fine.pdf").toPercentEncoding("/"), // not a local file
        FileUri(file("fine.pdf")) + "%00.pdf", // cut at its NUL, the path would name fine.pdf
        FileUri(file("fine.pdf")) + "%00",
        "file:fine.pdf", // not absolute, though the current folder holds fine.pdf
    };
    for (const QByteArray& uri : uris) {
        SCOPED_TRACE(Readable(uri));
        // A command-line path after the URI must not be opened in its place.
        const auto window = StartWindow({"lirvo", uri, "fine.pdf"});
        EXPECT_TRUE(window->startPath().isEmpty());
        ExpectOneEmptyTab(*window);
        EXPECT_FALSE(HoldsOpen(::getpid(), file("fine.pdf")));
    }
    EXPECT_FALSE(fifo.wasUnblocked()) << "the UI thread waited on the FIFO";
}

TEST_F(WindowActivationTest, TheStartDocumentIsOpenedOnlyByTheFirstLoadOfTheStrip)
{
    WriteColourPdf(QDir(root), "once.pdf", 2);
    const auto window = StartWindow({"lirvo", "once.pdf"});
    ExpectOpenedInTheFirstTab(*window, "once.pdf", 2);

    // Hidden and shown again, the strip loads a second time: one more empty tab, no second open.
    window->hide();
    window->Activate();
    Settle();
    EXPECT_FALSE(window->isLoading());
    ASSERT_EQ(window->elements().Tabs->count(), 2);
    EXPECT_EQ(SelectedItem(*window), window->elements().Tabs->itemAt(1));
    EXPECT_EQ(ShownTab(*window), nullptr);
    EXPECT_EQ(window->tabInfo(window->elements().Tabs->itemAt(0))->title, "once.pdf");
}

} // namespace
