#include "platform/TabStrip.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/PrintRequest.h"

#include <QAbstractButton>
#include <QPointer>
#include <QProgressDialog>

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
    request->PrintAsync(
        [shown](int printed, int total) {
            if (shown) {
                shown->setMaximum(total);
                shown->setValue(printed);
            }
        },
        [window = QPointer<MainWindow>(this), shown](bool) {
            if (shown)
                shown->deleteLater();
            if (window)
                window->ui.PrintButton->setEnabled(true);
        });
}

} // namespace Lirvo
