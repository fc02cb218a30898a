// Document loads of the real window racing the user: the page-geometry worker is held at its start
// while a tab is closed or another tab is selected; opens that overlap; and the documents' ids.
#include "platform/DropPanel.h"
#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"

#include "support/SourcesHarness.h"
#include "support/WorkerGate.h"

#include <QAbstractButton>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Lirvo;
using namespace LirvoTest;
using namespace LirvoTest::Sources;

namespace {

class WindowLoadRaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window = StartWindow();
        ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));
        tabs = window->elements().Tabs;
        repeater = window->elements().PageRepeater;
    }

    void TearDown() override
    {
        // A held worker must never outlive the test: let it go before the window drains its pool.
        gate.open();
        window.reset();
    }

    QString pdf(const QString& name, int pages) { return WriteColourPdf(QDir(folder.path()), name, pages); }

    // Opens a document and waits until it is loaded and its first page shows a bitmap.
    TabItem* openShown(const QString& path, size_t pages)
    {
        window->OpenFileAsync(QFile::encodeName(path));
        EXPECT_TRUE(WaitForLoadedDocument(*window));
        EXPECT_EQ(ShownTab(*window)->pages.size(), pages);
        EXPECT_TRUE(firstPageShowsABitmap());
        return SelectedItem(*window);
    }

    bool firstPageShowsABitmap()
    {
        return WaitFor([&] {
            const PageElement* element = repeater->tryGetElement(0);
            return element && element->bitmap();
        });
    }

    // Presses the close button of the item's tab, as a person would.
    void closeTab(TabItem* item)
    {
        const int index = tabs->indexOf(item);
        ASSERT_GE(index, 0);
        QWidget* button = tabs->tabBar()->tabButton(index, QTabBar::RightSide);
        if (!button)
            button = tabs->tabBar()->tabButton(index, QTabBar::LeftSide);
        auto* closeButton = qobject_cast<QAbstractButton*>(button);
        ASSERT_NE(closeButton, nullptr);
        closeButton->click();
    }

    void holdGeometry()
    {
        window->setGeometryGate([this] { gate.arriveAndWait(); });
    }

    QTemporaryDir folder;
    WorkerGate gate;
    std::unique_ptr<MainWindow> window;
    TabStrip* tabs = nullptr;
    PageRepeater* repeater = nullptr;
};

TEST_F(WindowLoadRaceTest, ClosingTheLoadingTabDiscardsItsGeometryAndDropsTheDocumentAfterTheLoad)
{
    TabItem* shown = openShown(pdf("a.pdf", 3), 3);
    window->elements().PageScroller->setZoomEnabled(true);
    holdGeometry();
    window->OpenFileAsync(QFile::encodeName(pdf("b.pdf", 5)));
    ASSERT_TRUE(gate.waitForArrival());
    TabItem* loading = SelectedItem(*window);
    ASSERT_NE(loading, shown);
    std::weak_ptr<PdfTabInfo> document = window->tabInfo(loading);
    ASSERT_FALSE(document.expired());
    EXPECT_FALSE(window->elements().PageScroller->isZoomEnabled()) << "no zooming during a load";

    closeTab(loading);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(SelectedItem(*window), shown);
    EXPECT_EQ(window->tabInfo(loading), nullptr);
    EXPECT_EQ(window->DisplayPageCount(), 3);
    EXPECT_EQ(repeater->itemCount(), 3);
    EXPECT_TRUE(window->isLoading()) << "the load goes on until its worker returns";
    ASSERT_FALSE(document.expired()) << "the running load still holds the document";
    EXPECT_TRUE(document.lock()->pages.empty());

    gate.open();
    ASSERT_TRUE(WaitFor([&] { return !window->isLoading(); }));
    EXPECT_TRUE(WaitFor([&] { return document.expired(); })) << "the closed tab's document outlived its load";
    EXPECT_TRUE(window->elements().PageScroller->isZoomEnabled()) << "the load's end restores zooming";
    EXPECT_TRUE(window->elements().ZoomInButton->isEnabled());
    EXPECT_TRUE(window->elements().RotateButton->isEnabled());
    // The discarded geometry touched nothing of the tab then shown, which renders as before.
    Settle();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(SelectedItem(*window), shown);
    EXPECT_EQ(window->DisplayPageCount(), 3);
    EXPECT_EQ(repeater->itemCount(), 3);
    EXPECT_TRUE(firstPageShowsABitmap());
    EXPECT_TRUE(WaitFor([&] { return !window->pageView().renderPump().isRunning(); }));
}

TEST_F(WindowLoadRaceTest, ClosingTheOnlyTabWhileItLoadsLeavesAnEmptyStrip)
{
    holdGeometry();
    window->OpenFileAsync(QFile::encodeName(pdf("only.pdf", 2)));
    ASSERT_TRUE(gate.waitForArrival());
    std::weak_ptr<PdfTabInfo> document = ShownTab(*window);
    closeTab(SelectedItem(*window));
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_EQ(SelectedItem(*window), nullptr);

    gate.open();
    ASSERT_TRUE(WaitFor([&] { return !window->isLoading(); }));
    EXPECT_TRUE(WaitFor([&] { return document.expired(); }));
    Settle();
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_EQ(repeater->itemCount(), 0);
    EXPECT_EQ(window->DisplayPageCount(), 0);
    EXPECT_EQ(window->DisplayPageNumber(), 0);
    EXPECT_FALSE(window->elements().EmptyTabPanel->isVisible());
    EXPECT_FALSE(window->pageView().renderPump().isRunning());

    // The window goes on: the next open appends a tab and shows it.
    window->setGeometryGate({});
    window->OpenFileAsync(QFile::encodeName(pdf("next.pdf", 2)));
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_TRUE(firstPageShowsABitmap());
}

TEST_F(WindowLoadRaceTest, SelectingAnotherTabDuringALoadStoresTheRecordsButLeavesTheViewAlone)
{
    TabItem* shown = openShown(pdf("three.pdf", 3), 3);
    holdGeometry();
    window->OpenFileAsync(QFile::encodeName(pdf("five.pdf", 5)));
    ASSERT_TRUE(gate.waitForArrival());
    TabItem* loading = SelectedItem(*window);
    const std::shared_ptr<PdfTabInfo> document = window->tabInfo(loading);
    EXPECT_EQ(loading->header(), "five.pdf");

    // Back to the first tab by a click on it.
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tabs->indexOf(shown)).center());
    ASSERT_EQ(SelectedItem(*window), shown);
    EXPECT_EQ(window->DisplayPageCount(), 3);
    // A mark on the loading tab's header: a load that finds its tab in the background leaves it.
    loading->setHeader(QStringLiteral("marked"));

    gate.open();
    ASSERT_TRUE(WaitFor([&] { return !window->isLoading(); }));
    Settle();
    EXPECT_EQ(document->pageCount, 5);
    EXPECT_EQ(document->pages.size(), size_t(5));
    EXPECT_EQ(SelectedItem(*window), shown);
    EXPECT_EQ(window->DisplayPageCount(), 3);
    EXPECT_EQ(window->DisplayPageNumber(), 1);
    EXPECT_EQ(repeater->itemCount(), 3);
    EXPECT_EQ(loading->header(), "marked");
    EXPECT_TRUE(firstPageShowsABitmap());

    // Selecting the loaded tab binds its pages and renders them.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tabs->indexOf(loading)).center());
    ASSERT_EQ(SelectedItem(*window), loading);
    EXPECT_EQ(window->DisplayPageCount(), 5);
    EXPECT_EQ(repeater->itemCount(), 5);
    EXPECT_TRUE(firstPageShowsABitmap());
    EXPECT_TRUE(document->pages[0].hasBitmap);
}

TEST_F(WindowLoadRaceTest, ASecondOpenDuringALoadDoesNothing)
{
    const QString first = pdf("first.pdf", 2);
    const QString second = pdf("second.pdf", 4);
    // Straight after each other, as a double click on two files would: the first is still loading.
    window->OpenFileAsync(QFile::encodeName(first));
    window->OpenFileAsync(QFile::encodeName(second));
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    Settle();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(ShownTab(*window)->title, "first.pdf");
    EXPECT_EQ(ShownTab(*window)->documentId, 1u);

    // The same with a document already shown: no second tab appears.
    holdGeometry();
    window->OpenFileAsync(QFile::encodeName(second));
    ASSERT_TRUE(gate.waitForArrival());
    window->OpenFileAsync(QFile::encodeName(first));
    EXPECT_EQ(tabs->count(), 2);
    gate.open();
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    Settle();
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(gate.arrived(), 1);
    EXPECT_EQ(ShownTab(*window)->title, "second.pdf");
    EXPECT_EQ(ShownTab(*window)->documentId, 2u);
}

TEST_F(WindowLoadRaceTest, DocumentIdsCountOpenedDocumentsOnlyAndAreNeverReused)
{
    const QString garbage = QDir(folder.path()).filePath("garbage.pdf");
    WriteBytes(garbage.toStdString(), "%PDF-1.7\nnothing of a document here\n");

    window->OpenFileAsync(QFile::encodeName(pdf("one.pdf", 1)));
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    TabItem* one = SelectedItem(*window);
    EXPECT_EQ(window->tabInfo(one)->documentId, 1u);

    window->OpenFileAsync(QFile::encodeName(garbage));
    Settle();
    EXPECT_FALSE(window->isLoading());
    EXPECT_EQ(tabs->count(), 1) << "a document MuPDF cannot open gets no tab";
    EXPECT_EQ(SelectedItem(*window), one);

    window->OpenFileAsync(QFile::encodeName(pdf("two.pdf", 1)));
    ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != one; }));
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    TabItem* two = SelectedItem(*window);
    EXPECT_EQ(window->tabInfo(two)->documentId, 2u);

    closeTab(two);
    ASSERT_EQ(SelectedItem(*window), one);
    window->OpenFileAsync(QFile::encodeName(pdf("three.pdf", 1)));
    ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != one; }));
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    EXPECT_EQ(ShownTab(*window)->documentId, 3u);
    EXPECT_EQ(ShownTab(*window)->title, "three.pdf");
}

} // namespace
