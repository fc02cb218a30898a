#include "platform/TabStrip.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/PrintRequest.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

namespace Lirvo {

void MainWindow::PrintButton_Click()
{
    const std::shared_ptr<PdfTabInfo> tab = ShownTab();
    if (!tab || (printDocument && printDocument->isPrinting()))
        return;
    // A new request replaces the last one, which lets its tab go.
    printChoice.CloseAll();
    printDocument = std::make_unique<PrintRequest>(tab, *scope, [this] { return BaseContext(); });
    PrintRequest* const request = printDocument.get();
    printChoice.Choose(*request, [window = QPointer<MainWindow>(this), request](bool accepted) {
        if (window && accepted && window->printDocument.get() == request)
            window->StartPrintJob();
    });
}

void MainWindow::StartPrintJob()
{
    // The window stays usable while the job renders its pages; the progress can stop it.
    auto* progress = new QProgressDialog(tr("Printing %1…").arg(printDocument->title()), tr("Cancel"), 0, 0, this);
    progress->setWindowTitle(tr("Printing"));
    progress->setMinimumDuration(500);
    progress->setAutoReset(false);
    PrintRequest* const request = printDocument.get();
    connect(progress, &QProgressDialog::canceled, progress, [request] { request->Cancel(); });
    ui.PrintButton->setEnabled(false);
    const QPointer<QProgressDialog> shown(progress);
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
        [window = QPointer<MainWindow>(this), shown](const PrintOutcome& outcome) {
            if (shown)
                shown->deleteLater();
            if (window)
                window->PrintJob_Finished(outcome);
        });
}

void MainWindow::PrintJob_Finished(const PrintOutcome& outcome)
{
    ui.PrintButton->setEnabled(true);
    if (!outcome.message.isEmpty()) {
        auto* report = new QMessageBox(outcome.completed ? QMessageBox::Information : QMessageBox::Warning,
                                       tr("Printing"), outcome.message, QMessageBox::Ok, this);
        report->setAttribute(Qt::WA_DeleteOnClose);
        report->open();
    }
    if (closeWhenPrintEnds)
        close();
}

bool MainWindow::MayCloseWhilePrinting()
{
    if (!printDocument || !printDocument->isPrinting())
        return true;
    // Half a job is never sent: the user chooses between stopping it (nothing goes out) and going on.
    if (!closeQuestion) {
        closeQuestion = new QMessageBox(QMessageBox::Question, tr("Printing"),
                                        tr("%1 is still being printed. Stop printing and close the window? "
                                           "Nothing of the job is printed then.")
                                            .arg(printDocument->title()),
                                        QMessageBox::NoButton, this);
        QPushButton* stop = closeQuestion->addButton(tr("Stop printing and close"), QMessageBox::DestructiveRole);
        closeQuestion->addButton(tr("Keep printing"), QMessageBox::RejectRole);
        closeQuestion->setAttribute(Qt::WA_DeleteOnClose);
        connect(stop, &QPushButton::clicked, this, [this] {
            closeWhenPrintEnds = true;
            if (printDocument && printDocument->isPrinting())
                printDocument->Cancel();
            else
                close();
        });
    }
    closeQuestion->open();
    return false;
}

} // namespace Lirvo
