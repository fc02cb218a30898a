// The print request's way through the window: a document still loading is previewed once its pages are
// known; the empty tab prints nothing; one request is kept at a time, and a request holding a closed tab
// lets it go before the MuPDF context at teardown; the dialog proposes a new file, not the open document;
// closing the window mid-job asks first, and a stopped job sends nothing; the preview's renders hold their
// document, not the request.
#include "platform/TabStrip.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/PrintRequest.h"

#include "support/ScopedEnvironment.h"
#include "support/WindowPrintFixture.h"
#include "support/WindowProbe.h"
#include "support/WorkerGate.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

using WindowPrintTest = WindowPrintFixture;

TEST_F(WindowPrintTest, PrintPressedWhileTheDocumentLoadsPreviewsItOnceItsPagesAreKnown)
{
    const QString path = folder.filePath(QStringLiteral("doc.pdf"));
    WritePagesPdf(QFile::encodeName(path).toStdString(), std::vector<QColor>(5, Qt::red), {0, 0, 300, 400});
    window = StartWindow();
    WorkerGate gate;
    window->setGeometryGate([&] { gate.arriveAndWait(); });
    window->OpenFileAsync(QFile::encodeName(path));
    ASSERT_TRUE(gate.waitForArrival()) << "the page geometry is being read";

    printButton()->click();
    QDialog* preview = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (preview = window->findChild<QDialog*>()) && preview->isVisible(); }));
    const auto labels = [&] {
        QStringList texts;
        for (const QLabel* label : preview->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    QPushButton* printButtonOfPreview = nullptr;
    for (QPushButton* button : preview->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Print…"))
            printButtonOfPreview = button;
    ASSERT_NE(printButtonOfPreview, nullptr);
    EXPECT_TRUE(labels().contains(QStringLiteral("Loading pages…"))) << labels().join('|').toStdString();
    EXPECT_FALSE(printButtonOfPreview->isEnabled());

    gate.open();
    ASSERT_TRUE(WaitFor([&] { return labels().contains(QStringLiteral("Page 1 of 5")); }))
        << labels().join('|').toStdString();
    EXPECT_TRUE(printButtonOfPreview->isEnabled());
    EXPECT_TRUE(WaitFor([&] {
        const QImage shown = preview->grab().toImage();
        return SameColour(shown.pixelColor(shown.width() / 2, shown.height() / 3), Qt::red, 40);
    })) << "the first sheet shows its page";
    window->setGeometryGate({});
    window->printDialogs().CloseAll();
}

TEST_F(WindowPrintTest, TheEmptyTabPrintsNothing)
{
    window = StartWindow();
    ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));
    print(folder.filePath(QStringLiteral("none.pdf")));
    EXPECT_EQ(choices, 0) << "no dialog";
    EXPECT_EQ(window->printRequest(), nullptr);
}

TEST_F(WindowPrintTest, OneRequestIsKeptAndAClosedTabGoesBeforeTheContext)
{
    start({Qt::red, Qt::green});
    std::vector<PrintRequest*> chosen;
    window->printDialogs().setChooser([&](PrintRequest& request, PrintDialogs::Answer answer) {
        chosen.push_back(&request);
        answer(false); // the user closes the preview
    });
    const std::weak_ptr<PdfTabInfo> tab = ShownTab(*window);
    printButton()->click();
    PrintRequest* first = window->printRequest();
    ASSERT_NE(first, nullptr);
    const long holdersWithOneRequest = tab.use_count();
    printButton()->click();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], first);
    // The second click made a new request, which took the first one's place: the tab has no more
    // holders than with one request (the new one is made before the old goes, so the addresses differ).
    EXPECT_NE(window->printRequest(), first);
    EXPECT_EQ(window->printRequest(), chosen[1]);
    EXPECT_EQ(tab.use_count(), holdersWithOneRequest) << "the first request is gone";

    // Closing the tab leaves the document open for the request, until the window goes.
    ClickCloseButton(*window->elements().Tabs, SelectedItem(*window));
    EXPECT_FALSE(tab.expired()) << "the request holds the closed tab";
    window.reset(); // the sanitizer build checks the document is dropped before the context
    EXPECT_TRUE(tab.expired());
}

TEST_F(WindowPrintTest, ThePrintDialogProposesANewFileNotTheOpenDocument)
{
    // The document lies in the home folder, beside an earlier print of it.
    const QString home = folder.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const ScopedEnvironment homeFolder("HOME", QFile::encodeName(home).toStdString());
    const QString document = home + QStringLiteral("/doc.pdf");
    WritePagesPdf(QFile::encodeName(document).toStdString(), {Qt::red}, {0, 0, 300, 400});
    WriteBytes(QFile::encodeName(home + QStringLiteral("/doc (printed).pdf")).toStdString(), "earlier");
    startWith(document, 1);

    QString proposed;
    window->printDialogs().setChooser([&](PrintRequest& request, PrintDialogs::Answer answer) {
        // The system's dialog, as the preview's Print… opens it: its file field is what it proposes.
        QPrintDialog dialog(&request.printer(), window.get());
        dialog.show();
        if (const QLineEdit* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
            proposed = field->text();
        dialog.reject();
        answer(false);
    });
    printButton()->click();
    ASSERT_FALSE(proposed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(proposed)) << proposed.toStdString();
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(home).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(QStringLiteral("doc"))) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".pdf")));
}

TEST_F(WindowPrintTest, ClosingTheWindowMidJobAsksAndAStoppedJobSendsNothing)
{
    start(std::vector<QColor>(60, Qt::darkBlue));
    const QString output = folder.filePath(QStringLiteral("closed.pdf"));
    const auto question = [&] {
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    const auto answer = [&](const QString& text) {
        for (QAbstractButton* button : question()->buttons())
            if (button->text() == text)
                button->click();
    };
    print(output, [](QPrinter& printer) { printer.setResolution(300); });
    ASSERT_NE(progressAfterFirstSheet(), nullptr);

    EXPECT_FALSE(window->close()) << "the window asks first";
    ASSERT_NE(question(), nullptr);
    ASSERT_NE(question()->defaultButton(), nullptr);
    EXPECT_EQ(question()->defaultButton()->text(), QStringLiteral("Keep printing")) << "Enter loses nothing";
    QTest::keyClick(question(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return question() == nullptr; }));
    EXPECT_TRUE(window->printRequest()->isPrinting()) << "Enter kept the job";

    EXPECT_FALSE(window->close());
    ASSERT_NE(question(), nullptr);
    answer(QStringLiteral("Keep printing"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->printRequest()->isPrinting()) << "the job goes on";

    EXPECT_FALSE(window->close());
    ASSERT_NE(question(), nullptr);
    answer(QStringLiteral("Stop printing and close"));
    ASSERT_TRUE(WaitFor([&] { return printDone() && !window->isVisible(); }));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(FolderNames(folder.path()), QStringList{"doc.pdf"});
}

TEST_F(WindowPrintTest, APreviewsRendersHoldTheirDocumentAfterItsRequestAndTabAreGone)
{
    // The real preview on a long document, then another tab to print from.
    const QString other = folder.filePath(QStringLiteral("other.pdf"));
    WritePagesPdf(QFile::encodeName(other).toStdString(), {Qt::blue}, {0, 0, 300, 400});
    start(std::vector<QColor>(200, Qt::red));
    openAnother(other, 1);
    TabStrip& strip = *window->elements().Tabs;
    strip.setSelectedItem(strip.itemAt(0));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 200) && VisiblePagesSettled(*window); }));
    std::weak_ptr<PdfTabInfo> document = ShownTab(*window);
    // The document's lock is held here, so every render of it waits while the test goes on; only the
    // lock is kept, not the document.
    std::mutex* documentUse = &document.lock()->documentUse;

    printButton()->click();
    QDialog* preview = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (preview = window->findChild<QDialog*>()) && preview->isVisible(); }));
    documentUse->lock();
    QToolButton* next = nullptr;
    for (QToolButton* button : preview->findChildren<QToolButton*>())
        if (button->toolTip() == QStringLiteral("Next page"))
            next = button;
    ASSERT_NE(next, nullptr);
    for (int i = 0; i < 199; ++i)
        next->click(); // each sheet shown asks for its page
    QTest::qWait(50);
    preview->reject();
    ClickCloseButton(strip, strip.itemAt(0));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1); }));
    printButton()->click(); // on the other tab: the last request, the document's last holder, goes

    const bool heldWhileRendersWait = !document.expired();
    documentUse->unlock();
    EXPECT_TRUE(heldWhileRendersWait) << "the document went while its renders waited for it";
    ASSERT_TRUE(WaitFor([&] { return document.expired(); })) << "let go once the render has ended";
    window->printDialogs().CloseAll();
}

} // namespace
