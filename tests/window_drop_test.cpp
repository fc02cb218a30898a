// Files dragged onto the empty tab's panel of the real window: which drags are welcome, the drop
// hint, and which dropped file (if any) opens.
#include "platform/DropPanel.h"

#include "support/ByteNamedTemporaryDir.h"
#include "support/OpenFiles.h"
#include "support/SourcesHarness.h"
#include "support/WorkerGate.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QToolButton>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Lirvo;
using namespace LirvoTest;
using namespace LirvoTest::Sources;

namespace {

// A fixture that starts a fresh window for each test or case, writes its files into a byte-named
// temporary folder, and drives drags by sending events straight to the empty tab's panel, so no
// real drag session or pointer is needed.
class WindowDropTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        freshWindow();
    }

    // Builds a new window and caches its panel and hint. Every case calls it, because a drop that
    // opens a file leaves no empty tab behind. The cached pointers belong to the window and change
    // with each call.
    void freshWindow()
    {
        // The old window is destroyed before the new one is built, so two windows never exist at
        // once.
        window.reset();
        window = StartWindow();
        // The start tab exists only once the strip has loaded. Waiting for a selection makes the
        // panel and hint checks below meaningful.
        ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));
        panel = window->elements().EmptyTabPanel;
        hint = window->elements().DropHint;
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(hint->isHidden());
    }

    // Each PDF has two pages unless told otherwise. Page counts are what tell apart files whose
    // titles read alike.
    QString pdf(const QString& name, int pages = 2) { return WriteColourPdf(dir(), name, pages); }
    QString textFile(const QString& name)
    {
        // The content holds no PDF, so such a file can be opened neither by its type nor by its
        // content.
        WriteBytes(dir().filePath(name).toStdString(), "not a document\n");
        return dir().filePath(name);
    }
    QString subfolder(const QString& name)
    {
        // The result of mkdir is not checked, so a name used twice reuses the folder already
        // there.
        dir().mkdir(name);
        return dir().filePath(name);
    }
    QDir dir() const { return QDir(folder.path()); }

    // File URLs are built from local paths. The data is returned by pointer so it outlives the
    // events that refer to it.
    static std::unique_ptr<QMimeData> Files(const QStringList& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.push_back(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    }

    // What a drag that enters and moves over the panel gets back: accepted as a copy, or refused.
    struct DragAnswer {
        bool enterAccepted;
        Qt::DropAction enterAction;
        bool moveAccepted;
        Qt::DropAction moveAction;
    };
    // Offers copy, move and link, as a file manager would. The tests expect the panel to pick copy
    // on both enter and move, or to refuse both.
    DragAnswer dragOver(const QMimeData& data)
    {
        const QPoint centre = panel->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &enter);
        QDragMoveEvent move(centre, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &move);
        return {enter.isAccepted(), enter.dropAction(), move.isAccepted(), move.dropAction()};
    }

    // Qt delivers a drop only to the widget that accepted the drag's entry: call dragOver first.
    bool drop(const QMimeData& data)
    {
        // Only copy and move are offered here. The result says whether the panel accepted the
        // drop, not whether anything opened.
        QDropEvent event(QPointF(panel->rect().center()), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &event);
        return event.isAccepted();
    }

    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(panel, &event);
    }

    // Nothing opened: one empty "New document" tab still selected, no load running.
    void expectNothingOpened()
    {
        // Settle lets any queued open run first, so an open the test did not expect would show up
        // in these checks.
        Settle();
        EXPECT_FALSE(window->isLoading());
        EXPECT_EQ(window->elements().Tabs->count(), 1);
        ASSERT_NE(SelectedItem(*window), nullptr);
        EXPECT_EQ(ShownTab(*window), nullptr);
        EXPECT_EQ(SelectedItem(*window)->header(), "New document");
        EXPECT_TRUE(panel->isVisible());
    }

    // Paths under this folder carry non-UTF-8 bytes, so every case also exercises byte names.
    ByteNamedTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    DropPanel* panel = nullptr;
    QWidget* hint = nullptr;
};

// Every drag of local files is accepted as a copy. On drop, only the first entry that is a file
// with a .pdf type, in any case, opens. For example, "folder named like a PDF, then PDF" skips
// box.pdf and opens c.pdf.
TEST_F(WindowDropTest, DroppedFilesOpenTheFirstPdfOnlyIntoTheEmptyTab)
{
    struct Case {
        const char* what;
        std::function<QStringList(WindowDropTest&)> files;
        QString opened; // empty: nothing opens
    } cases[] = {
        {"folder then PDF", [](WindowDropTest& t) { return QStringList{t.subfolder("docs"), t.pdf("a.pdf")}; }, "a.pdf"},
        {"three PDFs", [](WindowDropTest& t) { return QStringList{t.pdf("first.pdf", 3), t.pdf("second.pdf"), t.pdf("third.pdf")}; },
         "first.pdf"},
        {"text file then PDF", [](WindowDropTest& t) { return QStringList{t.textFile("notes.txt"), t.pdf("b.pdf")}; }, "b.pdf"},
        {"upper-case type", [](WindowDropTest& t) { return QStringList{t.pdf("SCAN.PDF")}; }, "SCAN.PDF"},
        {"folder named like a PDF, then PDF", [](WindowDropTest& t) { return QStringList{t.subfolder("box.pdf"), t.pdf("c.pdf")}; },
         "c.pdf"},
        {"only other files", [](WindowDropTest& t) { return QStringList{t.textFile("a.txt"), t.textFile("a.pdfx"), t.subfolder("d")}; },
         ""},
        {"PDF content under another type", [](WindowDropTest& t) {
             // Renamed to .bin, the file keeps its PDF content but loses its type. The drop then
             // opens nothing, which shows it tests the name, not the bytes.
             const QString path = t.pdf("real.pdf");
             QFile::rename(path, t.dir().filePath("real.bin"));
             return QStringList{t.dir().filePath("real.bin")};
         },
         ""},
        {"only a folder named like a PDF", [](WindowDropTest& t) { return QStringList{t.subfolder("only.pdf")}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWindow();
        // The files are written here, after freshWindow. The folder is never cleared between
        // cases, so names stay distinct across cases.
        const auto data = Files(c.files(*this));

        const DragAnswer answer = dragOver(*data);
        EXPECT_TRUE(answer.enterAccepted);
        EXPECT_EQ(answer.enterAction, Qt::CopyAction);
        EXPECT_TRUE(answer.moveAccepted);
        EXPECT_EQ(answer.moveAction, Qt::CopyAction);
        EXPECT_FALSE(hint->isHidden());

        EXPECT_TRUE(drop(*data));
        EXPECT_TRUE(hint->isHidden());
        if (c.opened.isEmpty()) {
            expectNothingOpened();
            continue;
        }
        ASSERT_TRUE(WaitForLoadedDocument(*window));
        const auto tab = ShownTab(*window);
        EXPECT_EQ(tab->title, c.opened);
        EXPECT_EQ(SelectedItem(*window)->header(), c.opened);
        EXPECT_FALSE(panel->isVisible());
        Settle();
        // After Settle the count is still one. That means the later PDFs in the list opened no
        // tabs of their own.
        EXPECT_EQ(window->elements().Tabs->count(), 1) << "the drop reuses the empty tab and opens one file";
        EXPECT_EQ(ShownTab(*window), tab);
    }
}

TEST_F(WindowDropTest, AFileWhoseNameIsNotUtf8OpensByItsBytes)
{
    // A file manager's URI keeps a Latin-1 name as percent-encoded bytes. The first two names read
    // alike once decoded; their page counts tell which one opened.
    const QByteArray base = QFile::encodeName(folder.path());
    // The folder is created through POSIX with Latin-1 bytes, which a QString path could not
    // express.
    ASSERT_EQ(::mkdir((base + "/d\xe9j\xe0").constData(), 0700), 0);
    struct Case {
        QByteArray name;
        int pages;
        QString title;
    } cases[] = {
        {"caf\xe9.pdf", 2, QStringLiteral("caf\uFFFD.pdf")},
        {"caf\xe8.pdf", 3, QStringLiteral("caf\uFFFD.pdf")},
        {"d\xe9j\xe0/\xff.PDF", 4, QStringLiteral("\uFFFD.PDF")},
    };
    // All three files are written before any drop, so the lookalike names coexist. Two pages
    // against three tell which one opened.
    for (const Case& c : cases)
        WriteColourPdfFile(base + '/' + c.name, c.pages);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toPercentEncoding("/").toStdString());
        freshWindow();
        const QByteArray path = base + '/' + c.name;
        QMimeData data;
        // The URL is built from bytes, so the Latin-1 bytes survive as percent escapes instead of
        // being decoded first.
        data.setUrls({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
        dragOver(data);
        EXPECT_TRUE(drop(data));
        ASSERT_TRUE(WaitForLoadedDocument(*window));
        EXPECT_EQ(ShownTab(*window)->title, c.title);
        EXPECT_EQ(SelectedItem(*window)->header(), c.title);
        EXPECT_EQ(window->DisplayPageCount(), c.pages);
        // Checking the exact byte path against the process's open files proves the right file
        // opened, not its decoded lookalike.
        EXPECT_TRUE(HoldsOpen(::getpid(), path));
    }
}

TEST_F(WindowDropTest, AFileUriThatNamesNoLocalFileOpensNothing)
{
    // This file is what each URI would name if cut at the NUL or stripped of its host. The last
    // check ensures it stayed closed.
    const QByteArray next = QFile::encodeName(pdf("a.pdf"));
    const QByteArray uri = "file://" + next.toPercentEncoding("/");
    const QByteArrayList uris = {
        uri + "%00.pdf", // cut at its NUL, the path would name a.pdf
        uri + "%00",
        "file://elsewhere.example" + next.toPercentEncoding("/"),
    };
    for (const QByteArray& dropped : uris) {
        SCOPED_TRACE(dropped.toStdString());
        freshWindow();
        QMimeData data;
        data.setUrls({QUrl::fromEncoded(dropped)});
        dragOver(data);
        // The drop is still accepted, since a file URL was dragged, yet nothing opens.
        EXPECT_TRUE(drop(data));
        expectNothingOpened();
        EXPECT_FALSE(HoldsOpen(::getpid(), next));
    }
}

TEST_F(WindowDropTest, AnyLocalFilesAreWelcomeAsACopyButTextAndLinksAreRefused)
{
    // Plain text that looks like a path, and URLs with non-file schemes, are refused on both enter
    // and move.
    const auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("/tmp/a.pdf"));
    const auto links = std::make_unique<QMimeData>();
    links->setUrls({QUrl(QStringLiteral("https://example.org/a.pdf")), QUrl(QStringLiteral("ftp://host/b.pdf"))});
    for (const QMimeData* data : {text.get(), links.get()}) {
        SCOPED_TRACE(data->hasUrls() ? "links" : "text");
        const DragAnswer refused = dragOver(*data);
        EXPECT_FALSE(refused.enterAccepted);
        EXPECT_FALSE(refused.moveAccepted);
        EXPECT_TRUE(hint->isHidden());
    }

    // While dragging, neither the number nor the type of the files matters.
    for (const QStringList& files : {QStringList{textFile("a.txt")}, QStringList{subfolder("f")},
                                     QStringList{pdf("x.pdf"), pdf("y.pdf")}}) {
        SCOPED_TRACE(files.join(' ').toStdString());
        const DragAnswer answer = dragOver(*Files(files));
        EXPECT_TRUE(answer.enterAccepted && answer.moveAccepted);
        EXPECT_EQ(answer.moveAction, Qt::CopyAction);
        EXPECT_FALSE(hint->isHidden());
        // Leaving after an accepted drag hides the hint again.
        leave();
        EXPECT_TRUE(hint->isHidden());
    }

    // A refused drag after an accepted one leaves the hint as it stands.
    dragOver(*Files({textFile("b.txt")}));
    ASSERT_FALSE(hint->isHidden());
    dragOver(*text);
    EXPECT_FALSE(hint->isHidden());
    leave();
    EXPECT_TRUE(hint->isHidden());
    expectNothingOpened();
}

// Opening a FIFO for reading blocks until a writer appears. The test checks the drop never waited
// on it, then that the window still takes a new drop.
TEST_F(WindowDropTest, AFifoNamedLikeAPdfOpensNothingAndDoesNotBlock)
{
    const QString path = dir().filePath("pipe.pdf");
    FifoGuard fifo(path);
    ASSERT_TRUE(fifo.created());
    const auto data = Files({path});
    dragOver(*data);
    EXPECT_TRUE(drop(*data));
    expectNothingOpened();
    EXPECT_FALSE(fifo.wasUnblocked()) << "the UI thread waited on the FIFO";

    // The window is not stuck in a load: a real PDF dropped next opens.
    const auto next = Files({pdf("after.pdf")});
    dragOver(*next);
    drop(*next);
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    EXPECT_EQ(ShownTab(*window)->title, "after.pdf");
}

TEST_F(WindowDropTest, ADropDuringALoadOpensNothing)
{
    // The gate holds the load's worker when it reaches geometry, so the first load stays running
    // until gate.open().
    WorkerGate gate;
    window->setGeometryGate([&gate] { gate.arriveAndWait(); });
    const auto first = Files({pdf("first.pdf")});
    dragOver(*first);
    drop(*first);
    // The test waits for the worker to arrive, so the load is certainly in progress before the
    // second drop.
    ASSERT_TRUE(gate.waitForArrival());
    ASSERT_TRUE(window->isLoading());

    TabItem* loading = SelectedItem(*window);

    // A new empty tab shows the panel again; a drop there must wait for the running load.
    window->elements().Tabs->addButton()->click();
    TabItem* empty = SelectedItem(*window);
    ASSERT_NE(empty, loading);
    ASSERT_TRUE(panel->isVisible());
    const auto second = Files({pdf("second.pdf")});
    dragOver(*second);
    // The drop is accepted, but the empty tab gets no document.
    EXPECT_TRUE(drop(*second));
    EXPECT_TRUE(hint->isHidden());
    EXPECT_EQ(window->tabInfo(empty), nullptr);

    gate.open();
    ASSERT_TRUE(WaitFor([&] { return !window->isLoading(); }));
    Settle();
    // A single arrival means the second drop never started a load of its own.
    EXPECT_EQ(gate.arrived(), 1);
    EXPECT_EQ(window->elements().Tabs->count(), 2);
    // Selection stays on the empty tab. The first load filled only its own tab, with the two pages
    // the helper writes by default.
    EXPECT_EQ(SelectedItem(*window), empty);
    EXPECT_EQ(window->tabInfo(empty), nullptr);
    ASSERT_NE(window->tabInfo(loading), nullptr);
    EXPECT_EQ(window->tabInfo(loading)->title, "first.pdf");
    EXPECT_EQ(window->tabInfo(loading)->pages.size(), size_t(2));
}

} // namespace
