/*
 * A progress dialog that can be cancelled until ShowSending; after that, stoppable is false and
 * both closing and Escape are refused.
 */
#include "viewer/PrintProgressDialog.h"

#include <QCloseEvent>
#include <QTimer>

namespace Lirvo {

PrintProgressDialog::PrintProgressDialog(const QString& label, QWidget* parent)
    : QProgressDialog(label, tr("Cancel"), 0, 0, parent)
{
    setWindowTitle(tr("Printing"));
    setMinimumDuration(500);
    setAutoReset(false);
}

void PrintProgressDialog::ShowSending(const QString& label)
{
    stoppable = false;
    setLabelText(label);
    setCancelButton(nullptr);
    // An empty range shows a busy bar, with no step count, while the job is handed off.
    setRange(0, 0);
    QTimer::singleShot(minimumDuration(), this, &QWidget::show); // a quick hand-off shows nothing
}

void PrintProgressDialog::closeEvent(QCloseEvent* event)
{
    if (!stoppable) {
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}

void PrintProgressDialog::reject()
{
    if (stoppable)
        QProgressDialog::reject();
}

} // namespace Lirvo
