#pragma once

#include <QProgressDialog>

namespace Lirvo {

// The progress of a print job, with its Cancel. Once the job is being handed to the printer it can no
// longer be stopped: from then on neither the window's close button nor Escape hides it, which would
// read as a cancel that did not happen. UI thread.
class PrintProgressDialog : public QProgressDialog {
public:
    PrintProgressDialog(const QString& label, QWidget* parent);

    // The job goes to the printer: says so, offers no Cancel and stays until the job ends.
    void ShowSending(const QString& label);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool stoppable = true;
};

} // namespace Lirvo
