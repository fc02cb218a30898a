// The print preview on its own: one sheet at a time, the shown page rendered for it through the print
// path, navigation kept within the document, one render at a time however fast the sheets are passed;
// a document without pages offers nothing to print.
#include "RenderFixtures.h"
#include "platform/CoroutineScope.h"
#include "platform/UiDispatcher.h"
#include "render/BitmapCache.h"
#include "viewer/PrintPreviewDialog.h"
#include "viewer/PrintRequest.h"

#include "support/QtTestApplication.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <mutex>

#include <gtest/gtest.h>

using namespace Lirvo;
using LirvoTest::TabFixture;

namespace {

TEST(PrintPreview, ShowsTheRenderedSheetAndStaysWithinTheDocument)
{
    LirvoTest::EnsureApplication();
    TabFixture fx{6, {0, 0, 300, 400}}; // red pages
    UiDispatcher dispatcher;
    QThreadPool pool;
    CoroutineScope scope(dispatcher, pool);
    BitmapCache cache;
    PrintRequest request(fx.tab, scope, cache, [&] { return fx.mu.context(); });
    {
        PrintPreviewDialog preview(request, false, nullptr);
        preview.resize(420, 600);
        preview.show();
        const auto label = [&] {
            for (QLabel* l : preview.findChildren<QLabel*>())
                if (l->text().startsWith(QStringLiteral("Page")))
                    return l->text();
            return QString();
        };
        EXPECT_EQ(label(), "Page 1 of 6");
        // The sheet's middle turns red once the page has been rendered for it.
        const auto sheetCentreIsRed = [&] {
            const QImage shown = preview.grab().toImage();
            const QColor c = shown.pixelColor(shown.width() / 2, shown.height() / 3);
            return c.red() > 200 && c.green() < 60 && c.blue() < 60;
        };
        EXPECT_TRUE(QTest::qWaitFor(sheetCentreIsRed, 20000));

        preview.showPage(99);
        EXPECT_EQ(preview.shownPage(), 5);
        EXPECT_EQ(label(), "Page 6 of 6");
        preview.showPage(-3);
        EXPECT_EQ(preview.shownPage(), 0);
    }
    scope.close(); // before the tab and its context go
}

TEST(PrintPreview, SheetsPassedWhileARenderWaitsAreNeverRendered)
{
    LirvoTest::EnsureApplication();
    TabFixture fx{200, {0, 0, 300, 400}};
    UiDispatcher dispatcher;
    QThreadPool pool;
    ASSERT_GT(pool.maxThreadCount(), 1);
    CoroutineScope scope(dispatcher, pool);
    BitmapCache cache;
    PrintRequest request(fx.tab, scope, cache, [&] { return fx.mu.context(); });
    {
        // Every render waits for the document while the sheets are passed.
        std::unique_lock held(fx.tab->documentUse);
        PrintPreviewDialog preview(request, false, nullptr);
        preview.resize(420, 600);
        preview.show();
        for (int32_t page = 1; page < 200; ++page)
            preview.showPage(page);
        QTest::qWait(50);
        EXPECT_EQ(pool.activeThreadCount(), 1) << "only the first sheet's render was started";
        held.unlock();

        const auto sheetCentreIsRed = [&] {
            const QImage shown = preview.grab().toImage();
            const QColor c = shown.pixelColor(shown.width() / 2, shown.height() / 3);
            return c.red() > 200 && c.green() < 60 && c.blue() < 60;
        };
        EXPECT_TRUE(QTest::qWaitFor(sheetCentreIsRed, 20000)) << "the last sheet shown is rendered";
        EXPECT_EQ(preview.shownPage(), 199);
    }
    scope.close();
}

TEST(PrintPreview, ADocumentWithoutPagesSaysSoAndOffersNoPrintButton)
{
    LirvoTest::EnsureApplication();
    TabFixture fx{1, {0, 0, 300, 400}};
    fx.tab->pageCount = 0; // as a document whose pages could not be read
    fx.tab->pages.clear();
    UiDispatcher dispatcher;
    QThreadPool pool;
    CoroutineScope scope(dispatcher, pool);
    BitmapCache cache;
    PrintRequest request(fx.tab, scope, cache, [&] { return fx.mu.context(); });
    {
        PrintPreviewDialog preview(request, false, nullptr);
        preview.show();
        QStringList labels;
        for (const QLabel* label : preview.findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("No pages"))) << labels.join('|').toStdString();
        bool printOffered = false;
        for (const QPushButton* button : preview.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Print…"))
                printOffered = button->isEnabled() && button->isVisible();
        EXPECT_FALSE(printOffered) << "nothing to press that does nothing";
    }
    scope.close();
}

} // namespace
