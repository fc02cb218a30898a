// The real window opens a generated document from the start arguments and shows its pages: the
// visible page elements get bitmaps, the viewport's pixels carry each page's colour, and scrolling to
// the end renders the last page and moves the page number.
#include "support/WindowProbe.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

const std::vector<QColor> kColours = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255),
                                      QColor(255, 200, 0), QColor(200, 0, 200), QColor(0, 200, 200)};

class WindowRenderTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("colours.pdf"));
        WritePagesPdf(QFile::encodeName(path).toStdString(), kColours);
    }

    // The start argument: a plain path, or the desktop entry's file:// form.
    QString argument() const { return GetParam() ? QUrl::fromLocalFile(path).toString() : path; }

    // Each visible page's middle, in the grabbed viewport, has the page's colour.
    void expectVisibleColours(const MainWindow& window)
    {
        const RenderPlanRange range = VisibleRange(window);
        ASSERT_LE(range.firstVisible, range.lastVisible);
        const QImage shot = GrabViewport(window);
        ASSERT_FALSE(shot.isNull());
        for (int32_t i = range.firstVisible; i <= range.lastVisible; ++i) {
            const QRectF shown = PageRectInViewport(window, i).adjusted(3, 3, -3, -3);
            if (shown.width() < 2 || shown.height() < 2)
                continue; // a sliver at the viewport's edge
            for (const QPointF& at : {shown.center(), shown.topLeft() + QPointF(1, 1), shown.bottomRight() - QPointF(1, 1)}) {
                const QColor seen = shot.pixelColor(at.toPoint());
                EXPECT_TRUE(SameColour(seen, kColours[size_t(i)]))
                    << "page " << i << " at " << at.x() << "," << at.y() << " shows " << seen.name().toStdString()
                    << ", expected " << kColours[size_t(i)].name().toStdString();
            }
        }
    }

    QTemporaryDir folder;
    QString path;
};

TEST_P(WindowRenderTest, StartDocumentRendersVisiblePagesAndTheLastPageAfterScrolling)
{
    const auto window = StartWindow(argument());
    const MainWindowElements& ui = window->elements();
    const int32_t pages = int32_t(kColours.size());

    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, pages); }));
    EXPECT_EQ(ui.Tabs->count(), 1) << "the start document fills the first tab";
    EXPECT_EQ(SelectedItem(*window)->header(), "colours.pdf");
    EXPECT_FALSE(ui.EmptyTabPanel->isVisible());
    EXPECT_EQ(window->DisplayPageCount(), pages);
    EXPECT_EQ(window->DisplayPageNumber(), 1);
    EXPECT_EQ(ui.PageCountRun->text(), "6");

    // Several pages fit the viewport, but not all of them.
    const RenderPlanRange first = VisibleRange(*window);
    EXPECT_EQ(first.firstVisible, 0);
    EXPECT_GE(first.lastVisible, 1);
    EXPECT_LT(first.lastVisible, pages - 1);

    ASSERT_TRUE(WaitFor([&] { return VisiblePagesShown(*window); }));
    expectVisibleColours(*window);
    // The page records agree with what the elements show.
    const auto tab = ShownTab(*window);
    for (int32_t i = first.firstVisible; i <= first.lastVisible; ++i) {
        EXPECT_EQ(tab->pages[size_t(i)].state, PageRenderState::Rendered);
        EXPECT_EQ(ui.PageRepeater->tryGetElement(i)->bitmap(), tab->pages[size_t(i)].bitmap);
    }

    // Scroll to the end: the last page comes into view, renders, and the page number follows.
    PageScroller* scroller = ui.PageScroller;
    ASSERT_GT(scroller->scrollableHeight(), 0.0);
    ASSERT_TRUE(scroller->changeView(std::nullopt, scroller->scrollableHeight(), std::nullopt));
    ASSERT_TRUE(WaitFor([&] { return window->DisplayPageNumber() == pages; }));
    EXPECT_EQ(tab->currentPage, pages);
    EXPECT_EQ(ui.PageNumberBox->text(), "6");
    EXPECT_EQ(VisibleRange(*window).lastVisible, pages - 1);
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesShown(*window); }));
    expectVisibleColours(*window);

}

INSTANTIATE_TEST_SUITE_P(CommandLineAndFileActivation, WindowRenderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FileUri" : "Path"; });

} // namespace
