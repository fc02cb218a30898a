/*
 * Drives a real main window through printing into PDF files. start writes a document and hands it
 * to startWith, which waits until pages are loaded and visible pages are settled. print replaces
 * the window's print chooser so no dialog appears, then clicks the print button. Tests then poll
 * printDone or progressAfterFirstSheet.
 */
#include "WindowPrintFixture.h"

#include "WindowProbe.h"
#include "viewer/PrintDialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

namespace LirvoTest {

QStringList FolderNames(const QString& folder)
{
    // Hidden and system entries are listed too, so a dot-named half-written file still shows.
    // Sorting keeps comparisons stable.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void WindowPrintFixture::SetUp()
{
    ASSERT_TRUE(folder.isValid());
}

void WindowPrintFixture::start(const std::vector<QColor>& colours, fz_rect box)
{
    const QString path = folder.filePath(QStringLiteral("doc.pdf"));
    WritePagesPdf(QFile::encodeName(path).toStdString(), colours, box);
    startWith(path, int32_t(colours.size()));
}

void WindowPrintFixture::startWith(const QString& path, int32_t pageCount)
{
    window = StartWindow(path);
    // Page records first, then settled renders; a failed wait returns from this helper, not from
    // the test.
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, pageCount); }));
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); }));
}

void WindowPrintFixture::openAnother(const QString& path, int32_t pageCount)
{
    window->OpenFileAsync(QFile::encodeName(path));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, pageCount); }));
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window); }));
}

QAbstractButton* WindowPrintFixture::printButton()
{
    return window->findChild<QAbstractButton*>(QStringLiteral("PrintButton"));
}

QString WindowPrintFixture::takeMessage(QMessageBox::Icon* icon)
{
    return TakeMessage(*window, icon);
}

QProgressDialog* WindowPrintFixture::progressAfterFirstSheet()
{
    QProgressDialog* progress = nullptr;
    const bool started = WaitFor([&] {
        progress = window->findChild<QProgressDialog*>();
        // A value of 1 or more means a sheet has been counted; on timeout the result is nullptr.
        return progress && progress->value() >= 1;
    });
    return started ? progress : nullptr;
}

void WindowPrintFixture::print(const QString& output, const std::function<void(QPrinter&)>& setUp)
{
    window->printDialogs().setChooser([&](Lirvo::PrintRequest& request, Lirvo::PrintDialogs::Answer answer) {
        // Counts how many times the window asked for a choice. setUp runs after the defaults, so
        // it may override them.
        ++choices;
        request.printer().setOutputFormat(QPrinter::PdfFormat);
        request.printer().setOutputFileName(output);
        request.printer().setResolution(150);
        if (setUp)
            setUp(request.printer());
        answer(true);
    });
    printButton()->click();
}

bool WindowPrintFixture::printDone()
{
    // Before any print is clicked there is no request, so this is false.
    return window->printRequest() && !window->printRequest()->isPrinting();
}

} // namespace LirvoTest
