#include "platform/TabStrip.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"
#include "viewer/PrintProgressDialog.h"
#include "viewer/PrintRequest.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Lirvo {

void MainWindow::PrintButton_Click()
{
    const std::shared_ptr<PdfTabInfo> tab = ShownTab();
    if (!tab || (printDocument && printDocument->isPrinting()))
        return;
    // A new request replaces the last one, which lets its tab go.
    printChoice.CloseAll();
    printDocument = std::make_unique<PrintRequest>(tab, *scope, view->bitmapCache(), [this] { return BaseContext(); });
    PrintRequest* const request = printDocument.get();
    // A document still loading has no pages yet: the preview waits for them (PagesKnown).
    const bool pagesToCome = isLoadingDocument && tab->pages.empty();
    printChoice.Choose(*request, pagesToCome, [window = QPointer<MainWindow>(this), request](bool accepted) {
        if (window && accepted && window->printDocument.get() == request)
            window->StartPrintJob();
    });
}

void MainWindow::StartPrintJob()
{
    // The window stays usable while the job renders its pages; the progress can stop it.
    auto* progress = new PrintProgressDialog(tr("Printing %1…").arg(printDocument->title()), this);
    PrintRequest* const request = printDocument.get();
    connect(progress, &QProgressDialog::canceled, progress, [request] { request->Cancel(); });
    ui.PrintButton->setEnabled(false);
    const QPointer<PrintProgressDialog> shown(progress);
    std::vector<std::shared_ptr<PdfTabInfo>> openTabs;
    for (const auto& [item, tab] : tabs)
        openTabs.push_back(tab);
    request->PrintAsync(
        openTabs,
        [shown](int printed, int total) {
            if (shown) {
                shown->setMaximum(total);
                shown->setValue(printed);
            }
        },
        [window = QPointer<MainWindow>(this), shown] {
            if (window)
                window->PrintJob_Sending(shown);
        },
        [window = QPointer<MainWindow>(this), shown](const PrintOutcome& outcome) {
            if (shown)
                shown->deleteLater();
            if (window)
                window->PrintJob_Finished(outcome);
        });
}

void MainWindow::PrintJob_Sending(PrintProgressDialog* progress)
{
    // The printer now has the job or is taking it: nothing offered may promise to stop it.
    if (progress)
        progress->ShowSending(
            tr("Sending %1 to the printer… It can no longer be stopped.").arg(printDocument->title()));
    if (closeQuestion && closeQuestion->isVisible()) {
        delete closeQuestion.data(); // it offers to stop what can no longer be stopped
        AskBeforeClosingWhilePrinting();
    }
}

void MainWindow::PrintJob_Finished(const PrintOutcome& outcome)
{
    ui.PrintButton->setEnabled(true);
    delete closeQuestion.data(); // it asked about a job that has ended
    if (!outcome.message.isEmpty()) {
        // Every report tells of something that went wrong, a completed job's too: a sheet came out empty.
        auto* report = new QMessageBox(QMessageBox::Warning, tr("Printing"), outcome.message, QMessageBox::Ok, this);
        report->setAttribute(Qt::WA_DeleteOnClose);
        report->open();
    }
    // A window that was to close once the job ended closes by itself only when nothing is left to say:
    // a job not sent, or sent with empty sheets, keeps it open with the message.
    const bool closeNow = outcome.message.isEmpty()
        && (closeWhenPrintEnds == CloseWhenPrintEnds::Stopped
            || (closeWhenPrintEnds == CloseWhenPrintEnds::Sent && outcome.completed));
    closeWhenPrintEnds = CloseWhenPrintEnds::No;
    if (closeNow)
        close();
}

bool MainWindow::MayCloseWhilePrinting()
{
    if (!printDocument || !printDocument->isPrinting())
        return true;
    delete closeQuestion.data(); // one answered before may be waiting for its deletion
    AskBeforeClosingWhilePrinting();
    return false;
}

void MainWindow::AskBeforeClosingWhilePrinting()
{
    // Half a job is never sent: until it goes to the printer the user may stop it (nothing goes out) or
    // go on; once it goes, only the window's closing can wait for it. The answer that loses nothing is
    // the default.
    const bool sending = printDocument->isSending();
    closeQuestion = new QMessageBox(QMessageBox::Question, tr("Printing"),
                                    sending ? tr("%1 is being sent to the printer, which can no longer be stopped. "
                                                 "Close the window once it has been sent?")
                                                  .arg(printDocument->title())
                                            : tr("%1 is still being printed. Stop printing and close the window? "
                                                 "Nothing of the job is printed then.")
                                                  .arg(printDocument->title()),
                                    QMessageBox::NoButton, this);
    QPushButton* close = closeQuestion->addButton(sending ? tr("Close when sent") : tr("Stop printing and close"),
                                                  sending ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole);
    QPushButton* keep = closeQuestion->addButton(sending ? tr("Keep the window open") : tr("Keep printing"),
                                                 QMessageBox::RejectRole);
    closeQuestion->setDefaultButton(keep);
    closeQuestion->setEscapeButton(keep);
    closeQuestion->setAttribute(Qt::WA_DeleteOnClose);
    connect(close, &QPushButton::clicked, this, [this, sending] {
        closeWhenPrintEnds = sending ? CloseWhenPrintEnds::Sent : CloseWhenPrintEnds::Stopped;
        if (printDocument && printDocument->isPrinting())
            printDocument->Cancel();
        else
            this->close();
    });
    closeQuestion->open();
    keep->setFocus();
}

} // namespace Lirvo
