// The tab scenario on the real window: a start document fills the first tab, a second document goes
// into an added tab, switching back restores the first tab's zoom, page number and cached bitmaps at
// once, closing a tab erases its cached bitmaps, and closing the last tab empties the window.
#include "render/BitmapCache.h"

#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// The cache keys of every page of a tab that holds a bitmap now.
std::vector<BitmapCacheKey> ShownKeys(const PdfTabInfo& tab)
{
    std::vector<BitmapCacheKey> keys;
    for (size_t i = 0; i < tab.pages.size(); ++i)
        if (tab.pages[i].hasBitmap)
            keys.push_back({tab.documentId, int32_t(i), 0, tab.pages[i].bitmapScaleLevel});
    return keys;
}

TEST(WindowTabsTest, OpenAddSwitchBackAndClose)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pathA = folder.filePath(QStringLiteral("a.pdf"));
    const QString pathB = folder.filePath(QStringLiteral("b.pdf"));
    WritePagesPdf(QFile::encodeName(pathA).toStdString(),
                  {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan, Qt::gray});
    WritePagesPdf(QFile::encodeName(pathB).toStdString(), {Qt::black, Qt::darkGreen, Qt::darkBlue});

    const auto window = StartWindow(pathA);
    const MainWindowElements& ui = window->elements();
    TabStrip& strip = *ui.Tabs;

    // A goes into the start tab: one tab in all.
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 7) && VisiblePagesShown(*window); }));
    ASSERT_EQ(strip.count(), 1);
    TabItem* itemA = SelectedItem(*window);
    const std::shared_ptr<PdfTabInfo> tabA = window->tabInfo(itemA);
    ASSERT_NE(tabA, nullptr);
    EXPECT_EQ(tabA->documentId, 1u);

    // Move A to page 3 and let every planned render finish.
    ui.PageNumberBox->setText(QStringLiteral("3"));
    ui.PageNumberBox->commit();
    ASSERT_TRUE(WaitFor([&] { return window->DisplayPageNumber() == 3 && !ui.PageScroller->isAnimating(); }));
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesShown(*window) && !window->pageView().renderPump().isRunning(); }));
    ASSERT_EQ(tabA->currentPage, 3);
    std::map<int32_t, QImage> bitmapsOfA; // the pixels: a cached bitmap nobody shows may be kept packed
    for (size_t i = 0; i < tabA->pages.size(); ++i)
        if (tabA->pages[i].hasBitmap)
            bitmapsOfA[int32_t(i)] = tabA->pages[i].bitmap->copy();
    const std::vector<BitmapCacheKey> keysOfA = ShownKeys(*tabA);
    ASSERT_FALSE(keysOfA.empty());

    // The add button gives an empty tab: the panel shows, zoom 1, no page: the displays show 0 of 0.
    strip.addButton()->click();
    ASSERT_EQ(strip.count(), 2);
    TabItem* itemB = SelectedItem(*window);
    ASSERT_NE(itemB, itemA);
    EXPECT_EQ(itemB->header(), "New document");
    EXPECT_EQ(window->tabInfo(itemB), nullptr);
    EXPECT_TRUE(ui.EmptyTabPanel->isVisible());
    EXPECT_EQ(ui.PageRepeater->itemCount(), 0);
    EXPECT_EQ(window->DisplayPageNumber(), 0);
    EXPECT_EQ(window->DisplayPageCount(), 0);
    // Leaving A dropped its bitmaps from the page records; the cache keeps them.
    for (const PageRecord& page : tabA->pages)
        EXPECT_FALSE(page.hasBitmap);
    for (const BitmapCacheKey& key : keysOfA)
        EXPECT_TRUE(window->pageView().bitmapCache().contains(key));

    // B fills the empty tab in place.
    window->OpenFileAsync(QFile::encodeName(pathB));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 3) && VisiblePagesShown(*window); }));
    ASSERT_TRUE(WaitFor([&] { return !window->pageView().renderPump().isRunning(); }));
    EXPECT_EQ(strip.count(), 2);
    EXPECT_EQ(SelectedItem(*window), itemB);
    EXPECT_EQ(itemB->header(), "b.pdf");
    std::shared_ptr<PdfTabInfo> tabB = window->tabInfo(itemB);
    ASSERT_NE(tabB, nullptr);
    EXPECT_EQ(tabB->documentId, 2u);
    EXPECT_EQ(window->DisplayPageCount(), 3);
    EXPECT_EQ(window->DisplayPageNumber(), 1);
    const std::vector<BitmapCacheKey> keysOfB = ShownKeys(*tabB);
    ASSERT_FALSE(keysOfB.empty());

    // Zoom B's view (a gesture's zoom, not committed to B) and go back to the top.
    ASSERT_TRUE(ui.PageScroller->changeView(0.0, 0.0, 1.5));
    ASSERT_TRUE(WaitFor([&] { return !window->pageView().renderPump().isRunning(); }));

    // Back to A: its zoom and page number return at once, and the cached bitmaps of the pages in
    // view are shown before any render pass could have produced new ones.
    strip.setSelectedItem(itemA);
    EXPECT_DOUBLE_EQ(ui.PageScroller->zoomFactor(), tabA->requestedZoom);
    EXPECT_EQ(window->DisplayPageNumber(), 3);
    EXPECT_EQ(window->DisplayPageCount(), 7);
    EXPECT_EQ(ui.PageNumberBox->text(), "3");
    EXPECT_EQ(ui.PageCountRun->text(), "7");
    EXPECT_FALSE(ui.EmptyTabPanel->isVisible());
    int shownFromCache = 0;
    for (const qsizetype index : ui.PageRepeater->realizedIndices()) {
        const auto found = bitmapsOfA.find(int32_t(index));
        if (found == bitmapsOfA.end())
            continue;
        const PageElement* element = ui.PageRepeater->tryGetElement(index);
        ASSERT_NE(element, nullptr);
        ASSERT_TRUE(element->bitmap());
        EXPECT_TRUE(*element->bitmap() == found->second) << "page " << index << " shows its cached bitmap";
        EXPECT_EQ(element->opacity(), 1.0);
        ++shownFromCache;
    }
    EXPECT_GT(shownFromCache, 0);
    // B's records gave their bitmaps up when it was left.
    for (const PageRecord& page : tabB->pages)
        EXPECT_FALSE(page.hasBitmap);

    // Close B (not selected) through its close button: its cache entries go, A's stay, the view is
    // untouched.
    const std::weak_ptr<PdfTabInfo> weakB = tabB;
    tabB.reset();
    ClickCloseButton(strip, itemB);
    EXPECT_EQ(strip.count(), 1);
    EXPECT_EQ(SelectedItem(*window), itemA);
    for (const BitmapCacheKey& key : keysOfB)
        EXPECT_FALSE(window->pageView().bitmapCache().contains(key));
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesShown(*window) && !window->pageView().renderPump().isRunning(); }));
    EXPECT_GT(window->pageView().bitmapCache().count(), 0u);
    EXPECT_EQ(window->DisplayPageCount(), 7);
    EXPECT_TRUE(weakB.expired()) << "the closed tab's document is dropped once nothing works on it";

    // Close the last tab: no tab, no page, no panel, displays 0.
    ClickCloseButton(strip, itemA);
    EXPECT_EQ(strip.count(), 0);
    EXPECT_EQ(SelectedItem(*window), nullptr);
    EXPECT_FALSE(ui.EmptyTabPanel->isVisible());
    EXPECT_EQ(ui.PageRepeater->itemCount(), 0);
    EXPECT_EQ(window->DisplayPageNumber(), 0);
    EXPECT_EQ(window->DisplayPageCount(), 0);
    EXPECT_EQ(ui.PageNumberBox->text(), "0");
    EXPECT_EQ(ui.PageCountRun->text(), "0");
    for (const BitmapCacheKey& key : keysOfA)
        EXPECT_FALSE(window->pageView().bitmapCache().contains(key));

    // With nothing selected, an open appends a new tab.
    window->OpenFileAsync(QFile::encodeName(pathB));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 3); }));
    EXPECT_EQ(strip.count(), 1);
    EXPECT_EQ(ShownTab(*window)->documentId, 3u) << "ids of closed documents are not given again";
}

TEST(WindowTabsTest, OpeningWhileADocumentTabIsSelectedAppendsATab)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pathA = folder.filePath(QStringLiteral("a.pdf"));
    WritePagesPdf(QFile::encodeName(pathA).toStdString(), {Qt::red, Qt::green});
    const auto window = StartWindow(pathA);
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 2); }));
    TabItem* first = SelectedItem(*window);

    window->OpenFileAsync(QFile::encodeName(pathA));
    ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != first && ShownTabHasPages(*window, 2); }));
    EXPECT_EQ(window->elements().Tabs->count(), 2);
    EXPECT_EQ(window->elements().Tabs->indexOf(SelectedItem(*window)), 1);
    EXPECT_NE(window->tabInfo(first), ShownTab(*window)) << "the same file opens as a document of its own";
}

// The page box and the pages in view agree when a document tab is shown again, and Next goes on from
// there; a document opened into the empty tab meanwhile starts at its first page.
TEST(WindowTabsTest, ReturningToADocumentTabShowsThePageItWasLeftAt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pathA = folder.filePath(QStringLiteral("a.pdf"));
    const QString pathB = folder.filePath(QStringLiteral("b.pdf"));
    WritePagesPdf(QFile::encodeName(pathA).toStdString(), std::vector<QColor>(20, Qt::red));
    WritePagesPdf(QFile::encodeName(pathB).toStdString(), std::vector<QColor>(20, Qt::blue));
    const auto window = StartWindow(pathA);
    const MainWindowElements& ui = window->elements();
    TabStrip& strip = *ui.Tabs;
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 20); }));
    TabItem* itemA = SelectedItem(*window);
    const auto showsPage = [&](int32_t page) {
        const RenderPlanRange range = VisibleRange(*window);
        return range.firstVisible <= page - 1 && page - 1 <= range.lastVisible;
    };

    ui.PageNumberBox->setText(QStringLiteral("11"));
    ui.PageNumberBox->commit();
    ASSERT_TRUE(WaitFor([&] { return window->DisplayPageNumber() == 11 && !ui.PageScroller->isAnimating(); }));
    ASSERT_TRUE(showsPage(11));

    strip.addButton()->click();
    window->OpenFileAsync(QFile::encodeName(pathB));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 20); }));
    EXPECT_EQ(window->DisplayPageNumber(), 1);
    EXPECT_EQ(VisibleRange(*window).firstVisible, 0) << "a new document starts at its top";

    strip.setSelectedItem(itemA);
    EXPECT_EQ(window->DisplayPageNumber(), 11);
    EXPECT_EQ(ui.PageNumberBox->text(), "11");
    EXPECT_TRUE(showsPage(11)) << "pages " << VisibleRange(*window).firstVisible + 1 << "-"
                               << VisibleRange(*window).lastVisible + 1 << " in view";

    window->findChild<QAbstractButton*>(QStringLiteral("NextPageButton"))->click();
    ASSERT_TRUE(WaitFor([&] { return !ui.PageScroller->isAnimating() && window->DisplayPageNumber() == 12; }));
    EXPECT_TRUE(showsPage(12));
}

TEST(WindowTabsTest, ANameWithControlCharactersShowsOnOneLineInItsTab)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray plain = QFile::encodeName(folder.filePath(QStringLiteral("plain.pdf")));
    const QByteArray broken = QFile::encodeName(folder.path()) + "/two\nlines\tand\x7f.pdf";
    for (const QByteArray& path : {plain, broken})
        WritePagesPdf(path.toStdString(), {Qt::red});
    const auto window = StartWindow(QByteArrayList{"lirvo", plain});
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1); }));
    window->OpenFileAsync(broken);
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1) && ShownTab(*window)->documentId == 2; }));

    const QTabBar& bar = *window->elements().Tabs->tabBar();
    ASSERT_EQ(bar.count(), 2);
    EXPECT_EQ(bar.tabText(1), QStringLiteral("two\u240Alines\u2409and\u2421.pdf"));
    EXPECT_EQ(bar.tabRect(1).height(), bar.tabRect(0).height()) << "the title takes more than one line";
}

} // namespace
