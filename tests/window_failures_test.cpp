// Documents that cannot be shown, opened in the real window: garbage, no pages, a page tree whose
// count lies, a missing file, a folder or FIFO named like a PDF. Each gives no tab, a tab with the
// pages MuPDF can load, or a tab without pages shown as page 0 of 0, never a crash or a hang. Then a sweep over malformed and ordinary corpus files in one
// window, each load and its visible pages seen to their end.
#include "support/Corpus.h"
#include "support/HostilePdfs.h"
#include "support/WindowProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// A FIFO whose watcher releases any reader that opens it (by opening the writing end), so a reader
// that blocks shows up as `released` instead of hanging the test.
class WatchedFifo {
public:
    explicit WatchedFifo(const QString& path) : path(QFile::encodeName(path))
    {
        made = ::mkfifo(this->path.constData(), 0600) == 0;
        if (made)
            watcher = std::thread([this] {
                while (!stop) {
                    const int fd = ::open(this->path.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        released = true;
                        ::close(fd);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
    }
    ~WatchedFifo()
    {
        stop = true;
        if (watcher.joinable())
            watcher.join();
    }

    QByteArray path;
    bool made = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> released{false};
    std::thread watcher;
};

const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";

class WindowFailuresTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString file(const char* name, const std::string& bytes)
    {
        const QString path = QDir(folder.path()).filePath(QString::fromLatin1(name));
        WriteBytes(QFile::encodeName(path).toStdString(), bytes);
        return path;
    }

    // One page filled with `colour`, encrypted with these passwords.
    QString encrypted(const char* name, const FixturePasswords& passwords, QColor colour = Qt::red)
    {
        const QString path = QDir(folder.path()).filePath(QString::fromLatin1(name));
        const fz_rect box{0, 0, 300, 200};
        WritePdf(QFile::encodeName(path).toStdString(),
                 {{box, 0, SolidFill(box, float(colour.redF()), float(colour.greenF()), float(colour.blueF()))}}, passwords);
        return path;
    }

    QTemporaryDir folder;
};

// The page box, the count beside it and the page buttons, which have nothing to act on without pages.
void ExpectPagePosition(const MainWindow& window, int32_t page, int32_t count)
{
    EXPECT_EQ(window.DisplayPageNumber(), page);
    EXPECT_EQ(window.DisplayPageCount(), count);
    EXPECT_EQ(window.elements().PageNumberBox->text(), QString::number(page));
    EXPECT_EQ(window.elements().PageCountRun->text(), QString::number(count));
    for (const char* name : {"PreviousPageButton", "NextPageButton"})
        EXPECT_EQ(window.findChild<QAbstractButton*>(QLatin1String(name))->isEnabled(), count > 0) << name;
}

// What an open left behind once it ended.
struct Outcome {
    bool tab;     // the selected tab holds a document
    int32_t pages; // its page records
};

Outcome Ended(MainWindow& window)
{
    EXPECT_TRUE(WaitFor([&] { return VisiblePagesSettled(window); }));
    const auto tab = ShownTab(window);
    return {tab != nullptr, tab ? int32_t(tab->pages.size()) : -1};
}

TEST_F(WindowFailuresTest, DocumentsThatCannotBeShownGiveNoTabOrATabWithoutPages)
{
    struct Case {
        const char* what;
        QString path;
        bool tab;
        int32_t pages;
    } cases[] = {
        {"garbage bytes", file("garbage.pdf", std::string("\x01\x02 this is no document \xff\xfe", 26)), false, -1},
        {"empty file", file("empty.pdf", ""), false, -1},
        {"needs a user password", encrypted("locked.pdf", {"reader", "owner"}), false, -1},
        {"zero pages", file("zero.pdf", RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})),
         true, 0},
        // A page tree claiming more pages than it holds shows those it holds.
        {"count of nine over one page",
         file("nine.pdf", RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 9 >>", kPage})),
         true, 1},
        {"count of a billion",
         file("billion.pdf",
              RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1000000000 >>", kPage})),
         true, 1},
        {"negative count",
         file("negative.pdf", RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count -3 >>", kPage})),
         true, 0},
    };
    const auto window = StartWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh empty tab.
        window->elements().Tabs->addButton()->click();
        TabItem* item = SelectedItem(*window);
        window->OpenFileAsync(QFile::encodeName(c.path));
        const Outcome outcome = Ended(*window);
        EXPECT_EQ(SelectedItem(*window), item) << "an open fills the selected empty tab or nothing";
        if (!c.tab) {
            EXPECT_FALSE(outcome.tab);
            EXPECT_EQ(item->header(), "New document");
            EXPECT_TRUE(window->elements().EmptyTabPanel->isVisible());
            continue;
        }
        // The tab keeps its document and the pages MuPDF can load, shown as page 1 of them, or none
        // at all, shown as page 0 of 0.
        ASSERT_TRUE(outcome.tab);
        const auto tab = ShownTab(*window);
        EXPECT_EQ(outcome.pages, c.pages);
        EXPECT_EQ(tab->pageCount, c.pages);
        EXPECT_EQ(window->elements().PageRepeater->itemCount(), c.pages);
        for (const PageRecord& page : tab->pages)
            EXPECT_EQ(page.state, PageRenderState::Rendered);
        ExpectPagePosition(*window, c.pages == 0 ? 0 : 1, c.pages);
        EXPECT_EQ(item->header(), QFileInfo(c.path).fileName());
        EXPECT_FALSE(window->elements().EmptyTabPanel->isVisible());
    }
    EXPECT_FALSE(window->isLoading());
    EXPECT_EQ(window->elements().Tabs->count(), 1 + int(std::size(cases)));

    // A good document still opens afterwards.
    const QString good = QDir(folder.path()).filePath(QStringLiteral("good.pdf"));
    WritePagesPdf(QFile::encodeName(good).toStdString(), {Qt::red, Qt::blue});
    window->OpenFileAsync(QFile::encodeName(good));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 2) && VisiblePagesShown(*window); }));
}

TEST_F(WindowFailuresTest, OwnerPasswordOnlyFileShowsItsPageAfterALockedOneFailed)
{
    const auto window = StartWindow();
    TabItem* item = SelectedItem(*window);
    window->OpenFileAsync(QFile::encodeName(encrypted("locked.pdf", {"reader", "owner"}, Qt::blue)));
    EXPECT_FALSE(Ended(*window).tab);
    EXPECT_EQ(item->header(), "New document");

    // The same empty tab takes the next file, whose empty user password opens it.
    window->OpenFileAsync(QFile::encodeName(encrypted("open.pdf", {"", "owner"}, Qt::green)));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1) && VisiblePagesShown(*window); }));
    EXPECT_EQ(SelectedItem(*window), item);
    EXPECT_EQ(item->header(), "open.pdf");
    const QRectF page = PageRectInViewport(*window, 0);
    ASSERT_FALSE(page.isEmpty());
    const QImage shown = GrabViewport(*window);
    const QPoint centre = page.center().toPoint();
    EXPECT_TRUE(SameColour(shown.pixelColor(centre), Qt::green)) << shown.pixelColor(centre).name().toStdString();
}

TEST_F(WindowFailuresTest, PageThatNeedsMoreMemoryThanMuPdfMayTakeFailsAndTheWindowGoesOn)
{
    // A 20000 px square image whose decoding needs 381 MiB of indices, then 1.1 GiB of colour:
    // drawn by the page, and drawn by a Type3 glyph (where MuPDF carries on without what failed).
    struct Case {
        const char* what;
        HugeImagePlacement placement;
    } cases[] = {{"image on the page", HugeImagePlacement::Page}, {"image in a Type3 glyph", HugeImagePlacement::Type3Glyph}};
    const auto window = StartWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->OpenFileAsync(QFile::encodeName(file("huge-image.pdf", HugeImagePdf(HugeImageKind::Indexed1Bit, 20000, c.placement))));
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1) && VisiblePagesSettled(*window); }));
        EXPECT_EQ(ShownTab(*window)->pages[0].state, PageRenderState::Failed);
        EXPECT_EQ(ShownTab(*window)->pages[0].bitmap, nullptr);
    }
    // Still answering: a generated document opens and renders.
    const QString good = QDir(folder.path()).filePath(QStringLiteral("after.pdf"));
    WritePagesPdf(QFile::encodeName(good).toStdString(), {Qt::green});
    window->OpenFileAsync(QFile::encodeName(good));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1) && VisiblePagesShown(*window); }));
}

TEST_F(WindowFailuresTest, PageTreeClaimingABillionPagesThroughSharedNodesShowsWhatTheFileHolds)
{
    const auto window = StartWindow(file("shared.pdf", SharedNodesPdf(30)));
    ASSERT_TRUE(WaitFor([&] { return ShownTab(*window) && !ShownTab(*window)->pages.empty() && VisiblePagesShown(*window); }))
        << DescribeVisiblePages(*window);
    const int32_t shown = ShownTab(*window)->pageCount;
    EXPECT_LE(shown, 33);
    EXPECT_EQ(ShownTab(*window)->pages.size(), size_t(shown));
    EXPECT_EQ(window->DisplayPageCount(), shown);
}

TEST_F(WindowFailuresTest, EveryTabWithoutPagesShowsPageZeroOfZeroWithNavigationOff)
{
    // No pages in the tree; a count MuPDF refuses (the load of the geometry fails); an empty tab.
    const QString zero = file("zero.pdf", RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
    const QString negative =
        file("negative.pdf", RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count -3 >>", kPage}));
    const QString good = QDir(folder.path()).filePath(QStringLiteral("good.pdf"));
    WritePagesPdf(QFile::encodeName(good).toStdString(), {Qt::red, Qt::blue, Qt::green});
    const auto window = StartWindow(good);
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 3); }));
    TabItem* goodItem = SelectedItem(*window);
    ExpectPagePosition(*window, 1, 3);
    TabStrip& strip = *window->elements().Tabs;

    strip.addButton()->click();
    TabItem* emptyItem = SelectedItem(*window);
    ExpectPagePosition(*window, 0, 0);
    std::vector<TabItem*> withoutPages{emptyItem};
    for (const QString& path : {zero, negative}) {
        SCOPED_TRACE(path.toStdString());
        window->OpenFileAsync(QFile::encodeName(path)); // after a tab with pages: a new tab
        ASSERT_TRUE(WaitFor([&] { return !window->isLoading() && ShownTab(*window); }));
        ASSERT_TRUE(ShownTab(*window)->pages.empty());
        withoutPages.push_back(SelectedItem(*window));
        ExpectPagePosition(*window, 0, 0);
        window->findChild<QAbstractButton*>(QStringLiteral("TwoPageButton"))->click();
        ExpectPagePosition(*window, 0, 0);
        strip.setSelectedItem(goodItem);
        ExpectPagePosition(*window, 1, 3);
    }
    for (TabItem* item : withoutPages) {
        strip.setSelectedItem(item);
        ExpectPagePosition(*window, 0, 0);
        strip.setSelectedItem(goodItem);
        ExpectPagePosition(*window, 1, 3);
    }
}

TEST_F(WindowFailuresTest, MissingFilesFoldersAndFifosNamedLikePdfsOpenNothingWithoutBlocking)
{
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("folder.pdf")));
    WatchedFifo fifo(dir.filePath(QStringLiteral("pipe.pdf")));
    ASSERT_TRUE(fifo.made);
    const QString fifoPath = QFile::decodeName(fifo.path);
    const QString missing = dir.filePath(QStringLiteral("missing.pdf"));
    const QString folderPath = dir.filePath(QStringLiteral("folder.pdf"));

    // Each named at start, as a path and as a file URI, and each opened while the window runs.
    QStringList starts;
    for (const QString& path : {missing, folderPath, fifoPath})
        starts << path << QUrl::fromLocalFile(path).toString();
    for (const QString& start : starts) {
        SCOPED_TRACE(start.toStdString());
        const auto window = StartWindow(start);
        ASSERT_TRUE(WaitFor([&] { return window->elements().Tabs->count() == 1; }));
        const Outcome outcome = Ended(*window);
        EXPECT_FALSE(outcome.tab);
        EXPECT_EQ(SelectedItem(*window)->header(), "New document");
        EXPECT_TRUE(window->elements().EmptyTabPanel->isVisible());

        for (const QString& path : {missing, folderPath, fifoPath}) {
            window->OpenFileAsync(QFile::encodeName(path));
            EXPECT_FALSE(Ended(*window).tab) << path.toStdString();
        }
        EXPECT_EQ(window->elements().Tabs->count(), 1);
    }
    EXPECT_FALSE(fifo.released) << "something opened the FIFO and would have blocked on it";
}

// Corpus files by INDEX.tsv category: every malformed file and a few ordinary ones.
std::vector<QString> CorpusSelection()
{
    const QDir corpus(QString::fromStdString(LirvoTest::CorpusFile({})));
    const std::vector<std::string> ordinary = {"text", "rotated", "huge-page", "tiny-page", "jbig2",
                                               "encrypted-userpw", "mixed-sizes", "cjk"};
    std::vector<std::string> takenOrdinary;
    std::vector<QString> files;
    for (const CorpusEntry& entry : CorpusIndex()) {
        if (entry.file.find('/') != std::string::npos)
            continue; // bombs/ and any other subfolder: never in this process
        const bool malformed = entry.category.rfind("malformed", 0) == 0;
        // One ordinary file of each listed category.
        const bool sample = std::find(ordinary.begin(), ordinary.end(), entry.category) != ordinary.end()
            && std::find(takenOrdinary.begin(), takenOrdinary.end(), entry.category) == takenOrdinary.end();
        if (sample)
            takenOrdinary.push_back(entry.category);
        if (malformed || sample)
            files.push_back(corpus.filePath(QString::fromStdString(entry.file)));
    }
    return files;
}

TEST(WindowCorpusSweep, EveryFileEndsInATabWithPagesOrFailedPagesOrNoTab)
{
    LIRVO_SKIP_WITHOUT_CORPUS();
    const std::vector<QString> files = CorpusSelection();
    ASSERT_GT(files.size(), 40u) << "the malformed files of the index";

    const auto window = StartWindow();
    int withPages = 0, withoutTab = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        window->OpenFileAsync(QFile::encodeName(path));
        ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); })) << "the load or its render did not end";
        const auto tab = ShownTab(*window);
        if (!tab) {
            ++withoutTab;
        } else {
            EXPECT_EQ(int32_t(tab->pages.size()), tab->pageCount);
            if (tab->pageCount > 0) {
                ++withPages;
                EXPECT_EQ(window->DisplayPageCount(), tab->pageCount);
            }
        }
        // Close what opened; the next file then appends a tab to an empty strip.
        if (TabItem* item = SelectedItem(*window); item && tab)
            ClickCloseButton(*window->elements().Tabs, item);
        EXPECT_EQ(window->tabInfo(SelectedItem(*window)), nullptr);
    }
    EXPECT_GT(withPages, 0);
    EXPECT_GT(withoutTab, 0);

    // Still answering: a generated document opens and renders.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = folder.filePath(QStringLiteral("after.pdf"));
    WritePagesPdf(QFile::encodeName(good).toStdString(), {Qt::green});
    window->OpenFileAsync(QFile::encodeName(good));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1) && VisiblePagesShown(*window); }));
}

} // namespace
