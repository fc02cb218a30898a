// Navigation in the real window: the page-number box and the previous/next buttons move the view by
// rows and the page number follows the view; entries that name no page move nothing; a far jump
// renders the pages at its destination first and none that the view passes on its way. The row
// arithmetic is checked on its own against worked examples, two-page mode included.
#include "render/PageRenderer.h"
#include "viewer/PageRows.h"

#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

TEST(PageRows, WorkedExamples)
{
    struct Case {
        int32_t pages;
        bool twoPage;
        int32_t rows;
        std::vector<std::pair<int32_t, int32_t>> pageToRow;
    } cases[] = {
        {7, false, 7, {{1, 0}, {4, 3}, {7, 6}}},
        {10, true, 5, {{1, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 4}, {10, 4}}},
        {9, true, 5, {{5, 2}, {6, 2}, {9, 4}}},
        {2, true, 1, {{1, 0}, {2, 0}}},
        {1, false, 1, {{1, 0}}},
        {1, true, 1, {{1, 0}}},
        {0, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, two-page " << c.twoPage);
        const PageRows rows{c.pages, c.twoPage};
        EXPECT_EQ(rows.count(), c.rows);
        for (const auto& [page, row] : c.pageToRow)
            EXPECT_EQ(rows.rowOf(page), row) << "page " << page;
    }

    // Offsets are shares of the scrollable height, as if every row were equally tall.
    EXPECT_DOUBLE_EQ((PageRows{7, false}.offsetOf(3, 600.0)), 300.0);
    EXPECT_DOUBLE_EQ((PageRows{10, true}.offsetOf(2, 1000.0)), 500.0);
    EXPECT_DOUBLE_EQ((PageRows{10, true}.offsetOf(3, 1000.0)), 750.0); // next from page 6
    EXPECT_DOUBLE_EQ((PageRows{10, true}.offsetOf(4, 1000.0)), 1000.0);
    // One row or none: always the top.
    EXPECT_EQ((PageRows{2, true}.offsetOf(0, 1000.0)), 0.0);
    EXPECT_EQ((PageRows{1, false}.offsetOf(0, 1000.0)), 0.0);
    EXPECT_EQ((PageRows{0, false}.offsetOf(0, 1000.0)), 0.0);
}

class WindowNavigationTest : public ::testing::Test {
protected:
    void open(int pages)
    {
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("nav.pdf"));
        static const QColor palette[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
        std::vector<QColor> colours;
        for (int i = 0; i < pages; ++i)
            colours.push_back(palette[i % 6]);
        WritePagesPdf(QFile::encodeName(path).toStdString(), colours);
        window = StartWindow(path);
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, pages); }));
        scroller = window->elements().PageScroller;
        box = window->elements().PageNumberBox;
        next = window->findChild<QAbstractButton*>(QStringLiteral("NextPageButton"));
        previous = window->findChild<QAbstractButton*>(QStringLiteral("PreviousPageButton"));
        ASSERT_TRUE(next && previous);
        ASSERT_TRUE(settled());
    }

    // The view has stopped moving and the page number has followed it.
    bool settled()
    {
        const auto done = [&] {
            return !scroller->isAnimating() && ShownTab(*window)->currentPage == window->DisplayPageNumber();
        };
        const bool ok = WaitFor([&] {
            QCoreApplication::processEvents();
            return done();
        });
        // The final report of a move may still be queued behind the last intermediate one.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return ok && done();
    }

    void type(const QString& text)
    {
        box->setText(text);
        box->commit();
    }

    // Runs what is queued; a move would have started an animation or posted a view change.
    void expectNoMove(double offsetBefore, int32_t pageBefore, const std::string& what)
    {
        QSignalSpy changes(scroller, &PageScroller::viewChanged);
        EXPECT_FALSE(scroller->isAnimating()) << what;
        QCoreApplication::processEvents();
        EXPECT_EQ(changes.count(), 0) << what;
        EXPECT_EQ(scroller->verticalOffset(), offsetBefore) << what;
        EXPECT_EQ(window->DisplayPageNumber(), pageBefore) << what;
        EXPECT_EQ(box->text(), QString::number(pageBefore)) << what << ": the box keeps what was not taken";
    }

    // From here on, every page the window renders is noted, in the order the renders start.
    void logRenders()
    {
        window->pageView().renderPump().setRenderFunction(
            [this](MuPdfClone clone, fz_document* document, int32_t index, const fz_rect& bounds, ScaleLevel level,
                   int32_t rotation, fz_cookie* cookie) {
                {
                    const std::lock_guard lock(renderedMutex);
                    rendered.push_back(index);
                }
                return RenderPageToSoftwareBitmap(std::move(clone), document, index, bounds, level, rotation, cookie);
            });
    }

    std::vector<int32_t> takeRendered()
    {
        const std::lock_guard lock(renderedMutex);
        return std::exchange(rendered, {});
    }

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    std::mutex renderedMutex;
    std::vector<int32_t> rendered;
    PageScroller* scroller = nullptr;
    PageNumberBox* box = nullptr;
    QAbstractButton* next = nullptr;
    QAbstractButton* previous = nullptr;
};

TEST_F(WindowNavigationTest, TypedPageMovesTheViewByRowsAndTheNumberFollows)
{
    open(7);
    const double range = scroller->scrollableHeight();
    ASSERT_GT(range, 0.0);

    type(QStringLiteral("4"));
    ASSERT_TRUE(settled());
    EXPECT_DOUBLE_EQ(scroller->verticalOffset(), range * 3 / 6);
    EXPECT_EQ(window->DisplayPageNumber(), 4);
    EXPECT_EQ(ShownTab(*window)->currentPage, 4);

    // Halves go away from zero.
    type(QStringLiteral("2.5"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(window->DisplayPageNumber(), 3);
    type(QStringLiteral("2.49"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(window->DisplayPageNumber(), 2);
    type(QStringLiteral("7"));
    ASSERT_TRUE(settled());
    EXPECT_DOUBLE_EQ(scroller->verticalOffset(), range);
    EXPECT_EQ(window->DisplayPageNumber(), 7);
    type(QStringLiteral("1"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(scroller->verticalOffset(), 0.0);
    EXPECT_EQ(window->DisplayPageNumber(), 1);
}

TEST_F(WindowNavigationTest, EntriesThatNameNoPageMoveNothing)
{
    open(7);
    type(QStringLiteral("3"));
    ASSERT_TRUE(settled());
    const double offset = scroller->verticalOffset();
    ASSERT_GT(offset, 0.0);

    for (const char* entry : {"", "   ", "abc", "0", "-2", "8", "1e9", "inf", "-inf", "nan", "1e300", "4294967298", "3", "3.4"}) {
        type(QString::fromLatin1(entry));
        expectNoMove(offset, 3, std::string("typed \"") + entry + "\"");
    }

    // Values that reach the handler directly, past the box's own refusals.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 4294967298.0, -4294967294.0, 1e300, 0.4, 7.5};
    for (const double value : values) {
        emit box->valueChanged(3.0, value);
        expectNoMove(offset, 3, "value " + std::to_string(value));
    }

    // After all that, a real page still moves.
    type(QStringLiteral("5"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(window->DisplayPageNumber(), 5);
}

TEST_F(WindowNavigationTest, NextAndPreviousStepOneRowAndStopAtTheEnds)
{
    open(5);
    const double range = scroller->scrollableHeight();
    ASSERT_GT(range, 0.0);

    previous->click();
    expectNoMove(0.0, 1, "previous on the first row");
    EXPECT_TRUE(previous->isEnabled());

    for (int32_t page = 2; page <= 5; ++page) {
        next->click();
        EXPECT_TRUE(next->isEnabled());
        ASSERT_TRUE(settled());
        EXPECT_EQ(window->DisplayPageNumber(), page);
        EXPECT_DOUBLE_EQ(scroller->verticalOffset(), range * (page - 1) / 4);
    }
    next->click();
    expectNoMove(range, 5, "next on the last row");

    for (int32_t page = 4; page >= 1; --page) {
        previous->click();
        ASSERT_TRUE(settled());
        EXPECT_EQ(window->DisplayPageNumber(), page);
    }
}

// The pages a far jump passes over are never wanted: rendering them would only hold back the pages
// at the destination, which are rendered first.
TEST_F(WindowNavigationTest, AFarJumpRendersTheDestinationFirstAndNothingOnTheWay)
{
    open(120);
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); }));
    logRenders();
    const auto tab = ShownTab(*window);

    for (const int32_t page : {100, 20, 117}) {
        SCOPED_TRACE(testing::Message() << "to page " << page);
        const RenderPlanRange before = VisibleRange(*window);
        takeRendered();
        type(QString::number(page));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window) && VisiblePagesShown(*window); }));
        EXPECT_EQ(window->DisplayPageNumber(), page);

        const RenderPlanRange after = VisibleRange(*window);
        ASSERT_GT(std::abs(after.firstVisible - before.firstVisible), 3 * (after.lastVisible - after.firstVisible + 1));
        const std::vector<int32_t> pages = takeRendered();
        ASSERT_FALSE(pages.empty());
        EXPECT_GE(pages.front(), after.firstVisible);
        EXPECT_LE(pages.front(), after.lastVisible);
        for (const int32_t index : pages) {
            EXPECT_GE(index, tab->keepFrom) << "page " << index + 1 << " was passed on the way";
            EXPECT_LE(index, tab->keepTo) << "page " << index + 1 << " was passed on the way";
        }
    }

    // A step to the next row still glides there.
    next->click();
    EXPECT_TRUE(scroller->isAnimating());
    ASSERT_TRUE(settled());
    EXPECT_EQ(window->DisplayPageNumber(), 118);
}

TEST_F(WindowNavigationTest, TheNumberIsEstimatedFromTheScrollPosition)
{
    open(10);
    const double range = scroller->scrollableHeight();
    ASSERT_GT(range, 0.0);
    // 9 x 0.5 = 4.5 rounds away from zero to 5: page 6.
    ASSERT_TRUE(scroller->changeView(std::nullopt, range / 2, std::nullopt));
    ASSERT_TRUE(settled());
    EXPECT_EQ(window->DisplayPageNumber(), 6);
    EXPECT_EQ(box->text(), "6");
    ASSERT_TRUE(scroller->changeView(std::nullopt, range * 0.05, std::nullopt));
    ASSERT_TRUE(settled());
    EXPECT_EQ(window->DisplayPageNumber(), 1);
}

TEST_F(WindowNavigationTest, ASinglePageDocumentDoesNotMove)
{
    open(1);
    const double offset = scroller->verticalOffset();
    for (const char* entry : {"1", "2"}) {
        type(QString::fromLatin1(entry));
        expectNoMove(offset, 1, entry);
    }
    next->click();
    expectNoMove(offset, 1, "next");
    previous->click();
    expectNoMove(offset, 1, "previous");
}

} // namespace
