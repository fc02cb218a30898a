// What the real window opens at start: the command-line path (made absolute when the window is
// constructed, opened when the tab strip first loads, only a PDF by its type) and the desktop
// entry's file activation (a file:// URI, opened without the type test when MuPDF can read it).
#include "platform/DropPanel.h"

#include "support/SourcesHarness.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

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

    static QString FileUri(const QString& localPath) { return QUrl::fromLocalFile(localPath).toString(QUrl::FullyEncoded); }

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

    QTemporaryDir folder;
    QString previousDirectory;
    QString root;
};

TEST_F(WindowActivationTest, ARelativeCommandLinePathIsMadeAbsoluteAtConstructionAndOpenedOnShow)
{
    QDir(root).mkdir("sub");
    WriteColourPdf(QDir(root), "report.pdf", 3);
    ASSERT_TRUE(QDir::setCurrent(path("sub")));

    MainWindow window({"lirvo", "./../sub/../report.pdf", "ignored.pdf"});
    EXPECT_EQ(window.startPath(), path("report.pdf"));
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
    for (const QStringList& arguments : {QStringList{"lirvo"}, QStringList{"lirvo", ""}, QStringList{"lirvo", "", "x.pdf"}}) {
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
    WriteBytes(path("notes.txt").toStdString(), "plain text\n");
    WriteBytes(path("broken.pdf").toStdString(), "%PDF-1.4\nthis is not a document\n");
    WriteBytes(path("empty.pdf").toStdString(), "");
    QDir(root).mkdir("folder.pdf");
    FifoGuard fifo(path("pipe.pdf"));
    ASSERT_TRUE(fifo.created());

    struct Case {
        QString argument;
        bool opens;
    } cases[] = {
        {"REPORT.PDF", true},  {"missing.pdf", false}, {"report.bin", false}, {"notes.txt", false},
        {"broken.pdf", false}, {"empty.pdf", false},   {"folder.pdf", false}, {"pipe.pdf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        const auto window = StartWindow({"lirvo", c.argument});
        if (c.opens)
            ExpectOpenedInTheFirstTab(*window, c.argument, 2);
        else
            ExpectOneEmptyTab(*window);
    }
    EXPECT_FALSE(fifo.wasUnblocked()) << "the UI thread waited on the FIFO";
}

TEST_F(WindowActivationTest, AFileUriIsAFileActivationOpenedWithoutTheTypeTest)
{
    QDir(root).mkdir("My Files");
    const QString spaced = WriteColourPdf(QDir(path("My Files")), "Report 100% #1 ü.pdf", 2);
    const QString bare = WriteColourPdf(QDir(root), "document", 4); // a PDF without any type
    struct Case {
        QStringList arguments;
        QString file;
        int pages;
    } cases[] = {
        {{"lirvo", FileUri(spaced)}, spaced, 2},
        {{"lirvo", FileUri(bare), "report.pdf"}, bare, 4},
        {{"lirvo", "file://localhost" + QUrl::toPercentEncoding(bare, "/")}, bare, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        MainWindow window(c.arguments);
        EXPECT_EQ(window.startActivationFile(), c.file);
        EXPECT_TRUE(window.startPath().isEmpty()) << "the rest of the command line is not consulted";
        window.InitializeComponent();
        window.Activate();
        ExpectOpenedInTheFirstTab(window, QFileInfo(c.file).fileName(), c.pages);
    }
}

TEST_F(WindowActivationTest, AFileActivationThatCannotBeOpenedLeavesTheEmptyTab)
{
    WriteBytes(path("notes").toStdString(), "plain text, no document\n");
    WriteColourPdf(QDir(root), "fine.pdf", 1);
    QDir(root).mkdir("folder.pdf");
    FifoGuard fifo(path("pipe.pdf"));
    ASSERT_TRUE(fifo.created());
    const QStringList uris = {
        FileUri(path("notes")),
        FileUri(path("missing.pdf")),
        FileUri(path("folder.pdf")),
        FileUri(path("pipe.pdf")),
        "file://elsewhere.example" + QUrl::toPercentEncoding(path("fine.pdf"), "/"), // not a local file
    };
    for (const QString& uri : uris) {
        SCOPED_TRACE(uri.toStdString());
        // A command-line path after the URI must not be opened in its place.
        const auto window = StartWindow({"lirvo", uri, "fine.pdf"});
        EXPECT_TRUE(window->startPath().isEmpty());
        ExpectOneEmptyTab(*window);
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
